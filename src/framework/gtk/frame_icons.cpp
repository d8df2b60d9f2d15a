// Icon 128, compiled in as PNG files (see src/res/icons) so that the stub
// needs nothing beside itself.
#include "framework/gtk/gtk_windows.h"
#include "res/icon_set.h"

namespace {

GdkPixbuf* DecodePng(const EmbeddedIcon& icon)
{
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return nullptr;
    GdkPixbuf* pixbuf = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader, icon.bytes, icon.size, nullptr);
    if (gdk_pixbuf_loader_close(loader, nullptr) && written) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf) g_object_ref(pixbuf);
    }
    g_object_unref(loader);
    return pixbuf;
}

}  // namespace

GList* LoadIconSet(int resourceId)
{
    GList* icons = nullptr;
    if (resourceId != kIconSetResourceId) return nullptr;
    for (const EmbeddedIcon& icon : kIconSet) {
        // A picture that cannot be read leaves the window with the others.
        if (GdkPixbuf* pixbuf = DecodePng(icon)) icons = g_list_append(icons, pixbuf);
    }
    return icons;
}
