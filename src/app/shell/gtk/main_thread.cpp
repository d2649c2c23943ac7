/*
 * Posts closures to the default GLib main context as one-shot sources, each owning a heap copy of
 * its closure until the source is destroyed.
 */
#include "app/shell/gtk/main_thread.h"

#include <glib.h>

#include <memory>

namespace fz {
namespace {

gboolean runOnce(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void forget(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void onMainThread(std::function<void()> work) {
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  GSource* source = g_idle_source_new();
  // Default priority rather than idle priority, so posted work runs alongside pending events
  // instead of waiting until the loop has nothing else to do.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  // The source owns the closure: forget deletes it when the source goes, whether it ran or not.
  g_source_set_callback(source, runOnce, owned.release(), forget);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

bool isMainThread() {
  return g_main_context_is_owner(g_main_context_default());
}

}  // namespace fz
