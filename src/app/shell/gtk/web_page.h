// The web view that shows the window page, and the transport between them: the page
// posts JSON texts to the script-message handler "fz" and gets its replies as JSON
// texts; events reach the page by running window.fzDispatch(event, data) in it.
// Everything here runs on the GTK main thread.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "util/json.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCValue JSCValue;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace fz {

// Answers one bound call once: with the result's JSON, or with an error text. May be
// called from any thread; the answer is handed to the main thread.
using CallReply = std::function<void(bool ok, const std::string& jsonOrError)>;

struct PageHandlers {
  // A bound call from the page; the handler must call `reply` exactly once.
  std::function<void(const std::string& name, const Json& args, CallReply reply)> call;
  // Files dropped at a point of the view, in CSS pixels from its top left corner.
  std::function<void(const std::vector<std::string>& paths, double x, double y)> drop;
  // The page's address is not one of ours: open it elsewhere.
  std::function<void(const std::string& uri)> openOutside;
  // Test hooks only: the page has drawn its first view.
  std::function<void()> rendered;
};

class WebPage {
 public:
  // Events kept while the page is loading, oldest dropped first beyond this.
  static constexpr size_t kMaxWaitingEvents = 1024;

  WebPage(PageHandlers handlers, bool testHooks);
  ~WebPage();
  WebPage(const WebPage&) = delete;
  WebPage& operator=(const WebPage&) = delete;

  GtkWidget* widget() const;
  void load();

  // Sends an event to the page; kept until the page's bridge is ready.
  void dispatch(const std::string& event, const Json& data);

  // Tells the page about a drag over it ("dragover" with {x, y}, "dragleave").
  void dragMoved(double x, double y);
  void dragLeft();

  // A WebKit editing command ("Cut", "Copy", "Paste", "SelectAll", "Undo", "Redo").
  void edit(const char* command);

 private:
  struct Signals;  // the GTK and WebKit signal handlers, in web_page.cpp
  friend struct Signals;

  void message(const std::string& text, JSCValue* value, WebKitScriptMessageReply* reply);
  void run(const std::string& script);

  PageHandlers handlers_;
  bool testHooks_;
  WebKitWebContext* context_ = nullptr;          // owned
  WebKitUserContentManager* content_ = nullptr;  // owned
  WebKitWebView* view_ = nullptr;  // owned (one reference; its container holds another)
  bool ready_ = false;             // the page's bridge said it is listening
  bool rendered_ = false;
  int reloads_ = 0;
  double dropX_ = 0;
  double dropY_ = 0;
  std::deque<std::string> waiting_;  // scripts for events sent before the page was ready
};

}  // namespace fz
