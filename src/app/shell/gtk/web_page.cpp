/*
 * Hosts the window page in a WebKit view with its own ephemeral context and links it to the shell.
 * Script messages with replies become handler calls, and events travel the other way as fzDispatch
 * scripts, queued until the page reports that it is ready. Navigation to anything but page files
 * is refused and passed to openOutside, drops of local files are forwarded with their position,
 * and a crashed web process reloads the page a few times. Replies that may come from other threads
 * are sent back through onMainThread.
 */
#include "app/shell/gtk/web_page.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "app/shell/gtk/drop_paths.h"
#include "app/shell/gtk/main_thread.h"
#include "app/shell/gtk/page_scheme.h"

namespace fz {
namespace {

// How often a crashed page is loaded again before the window stays empty.
constexpr int kMaxReloads = 3;

// Polls, once a frame, for the play tile's icon: it is drawn from the first view.
constexpr const char* kRenderProbe = R"js(
(function probe() {
  const icon = document.querySelector("#play .icon");
  if (icon && icon.childElementCount > 0) {
    window.webkit.messageHandlers.fzTest.postMessage("rendered");
    return;
  }
  requestAnimationFrame(probe);
})();
)js";

// Compact output (indent -1), and invalid UTF-8 is replaced rather than throwing, so a bad string
// cannot abort a dispatch.
std::string jsonText(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Keeps a reply, and the script context its value belongs to, until it is answered.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  // Takes its own references, because the reply may be answered later, after the signal handler
  // has returned.
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  // A failure reaches the page as an error message; a success arrives as a string holding the JSON
  // text, which the page must parse.
  void answer(bool ok, const std::string& text) {
    if (!ok) {
      webkit_script_message_reply_return_error_message(reply, text.c_str());
      return;
    }
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

}  // namespace

struct WebPage::Signals {
  static gboolean message(WebKitUserContentManager*, JSCValue* value,
                          WebKitScriptMessageReply* reply, gpointer self) {
    // A message that is not a string becomes empty text, which fails to parse and is answered "not
    // a call".
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    static_cast<WebPage*>(self)->message(text ? text : "", value, reply);
    g_free(text);
    // TRUE tells WebKit that the reply will be answered, now or later.
    return TRUE;
  }

  static gboolean testMessage(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                              gpointer self) {
    auto* page = static_cast<WebPage*>(self);
    // rendered_ is never cleared, so the rendered handler runs at most once for this page object,
    // even if the probe posts again after a reload.
    if (page->handlers_.rendered && !page->rendered_) {
      page->rendered_ = true;
      page->handlers_.rendered();
    }
    return FALSE;
  }

  static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // Every new load, crash reloads included, clears ready_ so dispatches queue until the new page
    // reports ready again.
    if (event == WEBKIT_LOAD_STARTED) static_cast<WebPage*>(self)->ready_ = false;
  }

  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType type, gpointer self) {
    // Responses are let through; only navigation and new-window requests are judged here.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Only main-frame navigations to page files go ahead; a page file asked for as a new window is
    // ignored and sent to openOutside like any other address.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && pageFileName(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    auto* page = static_cast<WebPage*>(self);
    if (page->handlers_.openOutside) page->handlers_.openOutside(uri);
    return TRUE;
  }

  static void crashed(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self) {
    auto* page = static_cast<WebPage*>(self);
    page->ready_ = false;
    // reloads_ counts every crash for this page object: with kMaxReloads at 3, crashes one to
    // three reload and the fourth leaves the view empty.
    if (++page->reloads_ <= kMaxReloads) webkit_web_view_load_uri(view, kPageURL);
  }

  // The web view's own drop handling stays off: these handlers stop the signals before
  // its class handlers run, and only file lists are accepted.
  static gboolean dragMotion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                             gpointer self) {
    // Every motion is accepted as a copy before the data is seen; file lists are checked only at
    // the drop.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    static_cast<WebPage*>(self)->dragMoved(x, y);
    return TRUE;
  }

  static void dragLeave(GtkWidget* widget, GdkDragContext*, guint, gpointer self) {
    g_signal_stop_emission_by_name(widget, "drag-leave");
    static_cast<WebPage*>(self)->dragLeft();
  }

  static gboolean dragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                           gpointer self) {
    auto* page = static_cast<WebPage*>(self);
    // The drop position is saved here because drag-data-received arrives later and its own
    // coordinates are not used.
    page->dropX_ = x;
    page->dropY_ = y;
    GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
    // With no matching target, meaning no URI list, the drag ends as failed.
    if (target == GDK_NONE)
      gtk_drag_finish(context, FALSE, FALSE, time);
    else
      gtk_drag_get_data(widget, context, target, time);
    return TRUE;
  }

  static void dragData(GtkWidget* widget, GdkDragContext* context, gint, gint,
                       GtkSelectionData* data, guint, guint time, gpointer self) {
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    std::vector<std::string> uris;
    if (gchar** list = gtk_selection_data_get_uris(data)) {
      for (gchar** uri = list; *uri; ++uri)
        uris.emplace_back(*uri);
      g_strfreev(list);
    }
    // Only local files count, and the drag reports success only if at least one of them is left.
    std::vector<std::string> paths = localPathsOf(uris);
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    auto* page = static_cast<WebPage*>(self);
    if (!paths.empty() && page->handlers_.drop)
      page->handlers_.drop(paths, page->dropX_, page->dropY_);
  }
};

WebPage::WebPage(PageHandlers handlers, bool testHooks)
    : handlers_(std::move(handlers)), testHooks_(testHooks) {
  // The page keeps nothing on the disk (storage, caches, cookies), so an erase has nothing
  // of the web view's to find.
  context_ = webkit_web_context_new_ephemeral();
  // Test hooks only: containers in CI often lack what the web process's bubblewrap
  // sandbox needs. The window itself always keeps the sandbox.
  if (testHooks_) webkit_web_context_set_sandbox_enabled(context_, FALSE);
  // Registered in this view's own context, so only this view can load page files.
  registerPageScheme(context_);

  WebKitUserContentManager* content = webkit_user_content_manager_new();  // owned
  // The page posts to the "fz" handler; each message reaches Signals::message with a reply to
  // answer.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "fz", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::fz", G_CALLBACK(Signals::message),
                   this);
  if (testHooks_) {
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "fzTest",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::fzTest",
                     G_CALLBACK(Signals::testMessage), this);
    WebKitUserScript* probe =
        webkit_user_script_new(kRenderProbe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, probe);
    webkit_user_script_unref(probe);
  }

  content_ = content;
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                       "user-content-manager", content, nullptr));
  // Sinking the floating reference makes this object an owner, so the view lives until the
  // destructor, even after it leaves its container.
  g_object_ref_sink(view_);

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  if (testHooks_) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  GdkRGBA background{236 / 255.0, 236 / 255.0, 236 / 255.0, 1.0};
  webkit_web_view_set_background_color(view_, &background);

  g_signal_connect(view_, "load-changed", G_CALLBACK(Signals::loadChanged), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(Signals::decidePolicy), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(Signals::crashed), this);

  static const GtkTargetEntry kFiles[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  // No default destination behaviour is set, so the handlers below do all the drag work.
  gtk_drag_dest_set(GTK_WIDGET(view_), static_cast<GtkDestDefaults>(0), kFiles, 1, GDK_ACTION_COPY);
  g_signal_connect(view_, "drag-motion", G_CALLBACK(Signals::dragMotion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(Signals::dragLeave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(Signals::dragDrop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(Signals::dragData), this);
}

WebPage::~WebPage() {
  // Handlers are disconnected first, so no signal raised during destruction reaches a page that is
  // half torn down.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(view_);
  g_object_unref(content_);
  g_object_unref(context_);
}

GtkWidget* WebPage::widget() const {
  return GTK_WIDGET(view_);
}

void WebPage::load() {
  webkit_web_view_load_uri(view_, kPageURL);
}

void WebPage::message(const std::string& text, JSCValue* value, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  // Parsing without exceptions: bad JSON gives a discarded value, which fails the object checks
  // below.
  Json j = Json::parse(text, nullptr, false);
  // {"ready": true} marks the page ready and runs the queued scripts in order before answering
  // null.
  if (j.is_object() && j.value("ready", false)) {
    ready_ = true;
    while (!waiting_.empty()) {
      run(waiting_.front());
      waiting_.pop_front();
    }
    pending->answer(true, "null");
    return;
  }
  if (!j.is_object() || !j.contains("call") || !j["call"].is_string() ||
      !j.value("args", Json::array()).is_array()) {
    pending->answer(false, "not a call");
    return;
  }
  // The shell may answer from any thread; the answer is moved to the main thread, and the shared
  // PendingReply keeps the reply alive until then.
  CallReply answer = [pending](bool ok, const std::string& result) {
    onMainThread([pending, ok, result] { pending->answer(ok, result); });
  };
  // A missing "args" is passed on as an empty array.
  handlers_.call(j["call"].get<std::string>(), j.value("args", Json::array()), answer);
}

void WebPage::run(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void WebPage::dispatch(const std::string& event, const Json& data) {
  // For example, dispatch("progress", {"p":1}) runs window.fzDispatch("progress",{"p":1});.
  std::string script = "window.fzDispatch(" + jsonText(event) + "," + jsonText(data) + ");";
  if (ready_) {
    run(script);
    return;
  }
  // Only the newest kMaxWaitingEvents scripts are kept; when the queue is full, the oldest is
  // dropped.
  if (waiting_.size() >= kMaxWaitingEvents) waiting_.pop_front();
  waiting_.push_back(std::move(script));
}

void WebPage::dragMoved(double x, double y) {
  // Drag updates are never queued: before the page is ready they are dropped.
  if (ready_) run("window.fzDispatch(\"dragover\"," + jsonText(Json{{"x", x}, {"y", y}}) + ");");
}

void WebPage::dragLeft() {
  if (ready_) run("window.fzDispatch(\"dragleave\",null);");
}

void WebPage::edit(const char* command) {
  webkit_web_view_execute_editing_command(view_, command);
}

}  // namespace fz
