// Owners for the GLib and GTK objects the backend holds: each owns one
// reference (or, for a toplevel, the window itself) and lets it go when the
// owner goes, so that no path forgets an unref or a destroy.
#pragma once

#include <gtk/gtk.h>

#include <memory>

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// A reference of our own to an object someone else holds too, or the
// floating reference a new widget comes with (sunk, so that a container
// taking the widget does not take it from us).
template <typename T>
GObjectPtr<T> RefObject(T* object)
{
    return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr);
}

// The full reference a constructor or getter handed over.
template <typename T>
GObjectPtr<T> AdoptObject(T* object)
{
    return GObjectPtr<T>(object);
}

// A toplevel window made for a while (a dialog): GTK holds it until it is
// destroyed, which the owner does.
struct DestroyWidget {
    void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};
using OwnedToplevel = std::unique_ptr<GtkWidget, DestroyWidget>;

struct MainLoopUnref {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
using MainLoopPtr = std::unique_ptr<GMainLoop, MainLoopUnref>;

// A list of objects holding a reference to each.
struct ObjectListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ObjectList = std::unique_ptr<GList, ObjectListFree>;

// A string GLib allocated.
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;
