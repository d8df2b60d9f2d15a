// The window icon set, compiled in as PNG files by the build (a generated
// header with the pictures and the resource id they stand for), so that the
// stub needs nothing beside itself.
#include "framework/gtk/gtk_windows.h"
#include "res/icon_set.h"

namespace {

GObjectPtr<GdkPixbuf> DecodePng(const EmbeddedIcon& icon)
{
    GObjectPtr<GdkPixbufLoader> loader = AdoptObject(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return nullptr;
    const bool written = gdk_pixbuf_loader_write(loader.get(), icon.bytes, icon.size, nullptr);
    if (!gdk_pixbuf_loader_close(loader.get(), nullptr) || !written) return nullptr;
    // The loader's own reference goes with the loader.
    return RefObject(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

}  // namespace

ObjectList LoadIconSet(int resourceId)
{
    ObjectList icons;
    if (resourceId != kIconSetResourceId) return icons;
    for (const EmbeddedIcon& icon : kIconSet) {
        // A picture that cannot be read leaves the window with the others.
        if (GObjectPtr<GdkPixbuf> pixbuf = DecodePng(icon)) {
            GList* list = g_list_append(icons.release(), pixbuf.release());
            icons.reset(list);
        }
    }
    return icons;
}
