#include <libsoup/soup.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "clipboard.hpp"
#include "gtk_runtime.hpp"
#include "page_scripts.hpp"
#include "utf8.hpp"

namespace varnosil::platform {

namespace {

bool on_own_origin(const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  std::string prefix = std::string(kOrigin) + "/";
  return u.starts_with(prefix) || u == kOrigin;
}

std::string policy_for(const Runtime& rt, std::string_view path) {
  std::string csp = rt.ctx.csp;
  if (path != "/index.html" || rt.ctx.index_script_hashes.empty()) return csp;
  // The hashes join the script-src directive.
  auto pos = csp.find("script-src");
  std::string extra;
  for (const auto& h : rt.ctx.index_script_hashes) extra += " " + h;
  if (pos == std::string::npos) return csp + "; script-src 'self'" + extra;
  auto end = csp.find(';', pos);
  csp.insert(end == std::string::npos ? csp.size() : end, extra);
  return csp;
}

// A response whose body is `data`, which it keeps until the page has read it.
WebKitURISchemeResponse* response_of(std::string data) {
  auto holder = std::make_unique<std::string>(std::move(data));
  auto size = static_cast<gint64>(holder->size());
  GBytes* bytes = g_bytes_new_with_free_func(
      holder->data(), holder->size(), [](gpointer p) { std::unique_ptr<std::string>(static_cast<std::string*>(p)); },
      holder.get());
  holder.release();
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  return resp;
}

// Answers `req` with `data` as `mime`, the type also as a header that the page can read.
void finish_with(WebKitURISchemeRequest* req, std::string data, const char* mime) {
  WebKitURISchemeResponse* resp = response_of(std::move(data));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime);
  webkit_uri_scheme_response_set_http_headers(resp, headers);
  webkit_uri_scheme_response_set_content_type(resp, mime);
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
}

void finish_not_found(WebKitURISchemeRequest* req) {
  static const char body[] = "not found";
  GInputStream* stream = g_memory_input_stream_new_from_data(body, sizeof body - 1, nullptr);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, sizeof body - 1);
  webkit_uri_scheme_response_set_status(resp, 404, "Not Found");
  webkit_uri_scheme_response_set_content_type(resp, "text/plain");
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
  g_object_unref(stream);
}

// Invocations whose arguments carry byte buffers are posted to this path, and the image
// on the system clipboard is read through the other (see below).
constexpr std::string_view kInvokePath = "/.invoke";
constexpr std::string_view kInvokePartPath = "/.invoke-part";
constexpr std::string_view kClipboardImagePath = "/.clipboard-image";
constexpr std::string_view kClipboardImagePartPath = "/.clipboard-image-part";
struct BodyRead;
using BodyFinish = void (*)(Window::Impl& w, std::unique_ptr<BodyRead> r);
void receive_body(Runtime& rt, WebKitURISchemeRequest* req, BodyFinish finish);
void finish_invocation(Window::Impl& w, std::unique_ptr<BodyRead> r);
void finish_invocation_part(Window::Impl& w, std::unique_ptr<BodyRead> r);
void finish_clipboard_image(Window::Impl& w, std::unique_ptr<BodyRead> r);
void finish_clipboard_image_part(Window::Impl& w, std::unique_ptr<BodyRead> r);

// Large bodies cross in pieces of about a megabyte each way, so that neither process holds
// the page for the whole transfer. Per view (main thread only): invocation bodies being
// put together, and clipboard images read and not yet fully taken, each by its id.
struct Transfers {
  std::map<uint64_t, std::string> uploads;
  std::map<uint64_t, std::string> images;
  uint64_t next_image = 1;
};
std::map<WebKitWebView*, Transfers> transfers;
constexpr std::size_t kPiece = 1 << 20;

// A new document starts with nothing half sent.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED) transfers.erase(view);
}

void on_scheme_request(WebKitURISchemeRequest* req, gpointer data) {
  auto* rt = static_cast<Runtime*>(data);
  const char* raw = webkit_uri_scheme_request_get_path(req);
  if (raw && raw == kInvokePath) {
    receive_body(*rt, req, &finish_invocation);
    return;
  }
  if (raw && raw == kInvokePartPath) {
    receive_body(*rt, req, &finish_invocation_part);
    return;
  }
  if (raw && raw == kClipboardImagePath) {
    receive_body(*rt, req, &finish_clipboard_image);
    return;
  }
  if (raw && raw == kClipboardImagePartPath) {
    receive_body(*rt, req, &finish_clipboard_image_part);
    return;
  }
  char* decoded = raw ? g_uri_unescape_string(raw, nullptr) : nullptr;
  std::string path = decoded ? decoded : "";
  g_free(decoded);
  if (path.empty() || path == "/") path = "/index.html";
  auto asset = rt->assets.load(path);
  if (!asset) {
    finish_not_found(req);
    return;
  }
  WebKitURISchemeResponse* resp = response_of(std::move(asset->data));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", policy_for(*rt, path).c_str());
  webkit_uri_scheme_response_set_http_headers(resp, headers);
  webkit_uri_scheme_response_set_content_type(resp, asset->mime.c_str());
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    // Subframes may show about:blank and srcdoc documents; nothing leaves our origin.
    if (on_own_origin(uri) || (uri && std::strncmp(uri, "about:", 6) == 0)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_view_close(WebKitWebView*, gpointer data) { static_cast<Window::Impl*>(data)->rt->app->request_exit(0); }

gboolean on_button_press(GtkWidget*, GdkEventButton* ev, gpointer data) {
  auto* w = static_cast<Window::Impl*>(data);
  if (w->last_press) gdk_event_free(w->last_press);
  w->last_press = gdk_event_copy(reinterpret_cast<GdkEvent*>(ev));
  return FALSE;
}

// Answers one invocation on the main thread with the JSON text {"ok": value} or
// {"err": text}; the page parses it, so objects keep the key order written here.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  bool ok;
  Json value;
};

std::string reply_text(bool ok, Json value) {
  Json envelope = Json::object();
  envelope[ok ? "ok" : "err"] = std::move(value);
  return envelope.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

gboolean deliver_reply(gpointer p) {
  std::unique_ptr<PendingReply> r(static_cast<PendingReply*>(p));
  std::string text = reply_text(r->ok, std::move(r->value));
  JSCValue* v = jsc_value_new_string(r->context, text.c_str());
  webkit_script_message_reply_return_value(r->reply, v);
  g_object_unref(v);
  webkit_script_message_reply_unref(r->reply);
  g_object_unref(r->context);
  return G_SOURCE_REMOVE;
}

Resolver make_resolver(WebKitScriptMessageReply* reply, JSCContext* context) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  return Resolver([reply, context](bool ok, Json value) {
    auto r = std::make_unique<PendingReply>(PendingReply{reply, context, ok, std::move(value)});
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &deliver_reply, r.release(), nullptr);
  });
}

void reply_error_now(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& err) {
  make_resolver(reply, context).reject(err);
}

std::string js_string(JSCValue* v) {
  char* s = jsc_value_to_string(v);
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

// Only our own top frame knows the key, and only while the view shows our origin.
bool admitted(const Window::Impl& w, const Json& msg) {
  const Json* key = msg.is_object() && msg.contains("key") ? &msg["key"] : nullptr;
  return key && key->is_string() && key->get<std::string>() == w.rt->invoke_key &&
         on_own_origin(webkit_web_view_get_uri(w.view));
}

// Admits a parsed message from the page and hands it on; anything else is refused unread.
void dispatch_message(Window::Impl& w, Json msg, Resolver resolver) {
  if (!admitted(w, msg)) {
    resolver.reject("invocation refused");
    return;
  }
  if (!msg.contains("cmd") || !msg["cmd"].is_string()) {
    resolver.reject("invocation without a command");
    return;
  }
  Json args = msg.contains("args") ? std::move(msg["args"]) : Json::object();
  if (!args.is_object()) args = Json::object();
  Invocation inv{msg["cmd"].get<std::string>(), std::move(args), w.config.label, std::nullopt, w.rt->app->handle(),
                 std::move(resolver)};
  handle_invocation(*w.rt, w, std::move(inv));
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* w = static_cast<Window::Impl*>(data);
  JSCContext* context = jsc_value_get_context(value);
  try {
    Json msg;
    // Half a surrogate pair in any argument reads as U+FFFD rather than refusing the call.
    if (jsc_value_is_string(value)) msg = Json::parse(json_replace_lone_surrogates(js_string(value)), nullptr, false);
    dispatch_message(*w, std::move(msg), make_resolver(reply, context));
  } catch (const std::exception& e) {
    reply_error_now(reply, context, e.what());
  }
  return TRUE;
}

// An invocation posted as a request body (its arguments carry byte buffers): the page
// sends the bytes as they are, without making text of them, and the body is read here in
// chunks on the main loop, so neither side stalls on megabytes. The
// answer is the same JSON text as on the message path, as the response.
struct PendingBodyReply {
  WebKitURISchemeRequest* req;
  bool ok;
  Json value;
};

gboolean deliver_body_reply(gpointer p) {
  std::unique_ptr<PendingBodyReply> r(static_cast<PendingBodyReply*>(p));
  finish_with(r->req, reply_text(r->ok, std::move(r->value)), "application/json");
  g_object_unref(r->req);
  return G_SOURCE_REMOVE;
}

Resolver make_body_resolver(WebKitURISchemeRequest* req) {
  g_object_ref(req);
  return Resolver([req](bool ok, Json value) {
    auto r = std::make_unique<PendingBodyReply>(PendingBodyReply{req, ok, std::move(value)});
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, &deliver_body_reply, r.release(), nullptr);
  });
}

Window::Impl* window_of(Runtime& rt, WebKitWebView* view) {
  for (auto& w : rt.window_impls)
    if (view && w->view == view) return w.get();
  return nullptr;
}

struct BodyRead {
  Runtime* rt;
  WebKitURISchemeRequest* req;  // a reference held
  WebKitWebView* view;  // a reference held
  GInputStream* stream;  // a reference held
  Resolver resolver;
  BodyFinish finish;
  std::string data;
  BodyRead(Runtime* r, WebKitURISchemeRequest* q, WebKitWebView* v, GInputStream* s, Resolver res, BodyFinish f)
      : rt(r),
        req(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(q))),
        view(WEBKIT_WEB_VIEW(g_object_ref(v))),
        stream(s),
        resolver(std::move(res)),
        finish(f) {}
  BodyRead(const BodyRead&) = delete;
  BodyRead& operator=(const BodyRead&) = delete;
  ~BodyRead() {
    g_object_unref(stream);
    g_object_unref(view);
    g_object_unref(req);
  }
};

constexpr gsize kBodyChunk = 4 << 20;

void on_body_chunk(GObject* source, GAsyncResult* result, gpointer p);

void read_body_chunk(std::unique_ptr<BodyRead> r) {
  GInputStream* stream = r->stream;
  g_input_stream_read_bytes_async(stream, kBodyChunk, G_PRIORITY_DEFAULT, nullptr, &on_body_chunk, r.release());
}

void finish_body(std::unique_ptr<BodyRead> r) {
  Window::Impl* w = window_of(*r->rt, r->view);
  if (!w) {
    r->resolver.reject("invocation refused");
    return;
  }
  r->finish(*w, std::move(r));
}

void finish_invocation(Window::Impl& w, std::unique_ptr<BodyRead> r) {
  auto msg = unpack_invocation_body(r->data);
  r->data = std::string();
  if (!msg) {
    r->resolver.reject("invocation refused");
    return;
  }
  dispatch_message(w, std::move(*msg), r->resolver);
}

// One piece of an invocation body: a line {"key", "id", "last"}, then the piece. The
// pieces of one id come in order; the last one completes the body, which then goes on as
// a whole body would, and its answer is the invocation's.
void finish_invocation_part(Window::Impl& w, std::unique_ptr<BodyRead> r) {
  auto nl = r->data.find('\n');
  Json msg = nl == std::string::npos ? Json() : Json::parse(std::string_view(r->data).substr(0, nl), nullptr, false);
  auto id = msg.is_object() ? msg.find("id") : msg.end();
  if (!admitted(w, msg) || id == msg.end() || !id->is_number_unsigned()) {
    r->resolver.reject("invocation refused");
    return;
  }
  auto& uploads = transfers[w.view].uploads;
  std::string& body = uploads[id->get<uint64_t>()];
  body.append(r->data, nl + 1);
  r->data = std::string();
  if (!msg.value("last", false)) {
    r->resolver.resolve(nullptr);
    return;
  }
  r->data = std::move(body);
  uploads.erase(id->get<uint64_t>());
  finish_invocation(w, std::move(r));
}

// The image on the system clipboard, read here so that the page never waits on the
// engine's own clipboard read. The body is {"key", "limit"}; the answer is JSON text as on
// the invocation path: null when the clipboard holds no image, {"type", "size"} when it is
// larger than `limit`, else {"type", "size", "id"}, the image then held under that id
// until the page has taken its last piece.
void finish_clipboard_image(Window::Impl& w, std::unique_ptr<BodyRead> r) {
  Json msg = Json::parse(r->data, nullptr, false);
  if (!admitted(w, msg)) {
    r->resolver.reject("invocation refused");
    return;
  }
  uint64_t limit = UINT64_MAX;
  if (auto it = msg.find("limit"); it != msg.end() && it->is_number_unsigned()) limit = it->get<uint64_t>();
  WebKitWebView* view = w.view;
  read_clipboard_image(GTK_WIDGET(view), [view, resolver = r->resolver, limit](std::optional<ClipboardImage> image) {
    if (!image) {
      resolver.resolve(nullptr);
    } else if (image->bytes.size() > limit) {
      resolver.resolve(Json{{"type", image->type}, {"size", image->bytes.size()}});
    } else {
      Transfers& t = transfers[view];
      uint64_t id = t.next_image++;
      Json answer{{"type", image->type}, {"size", image->bytes.size()}, {"id", id}};
      t.images[id] = std::move(image->bytes);
      resolver.resolve(std::move(answer));
    }
  });
}

// A piece of a held clipboard image: the body is {"key", "id", "offset"}, the answer up
// to a megabyte of its bytes from `offset`; the image is let go with its last piece.
void finish_clipboard_image_part(Window::Impl& w, std::unique_ptr<BodyRead> r) {
  Json msg = Json::parse(r->data, nullptr, false);
  if (!admitted(w, msg)) {
    r->resolver.reject("invocation refused");
    return;
  }
  auto& images = transfers[w.view].images;
  auto it = msg.contains("id") && msg["id"].is_number_unsigned() ? images.find(msg["id"].get<uint64_t>()) : images.end();
  uint64_t offset = msg.contains("offset") && msg["offset"].is_number_unsigned() ? msg["offset"].get<uint64_t>() : 0;
  if (it == images.end() || offset > it->second.size()) {
    r->resolver.reject("no such clipboard image");
    return;
  }
  std::string piece = it->second.substr(offset, kPiece);
  if (offset + piece.size() >= it->second.size()) images.erase(it);
  if (r->resolver.claim()) finish_with(r->req, std::move(piece), "application/octet-stream");
}

void on_body_chunk(GObject* source, GAsyncResult* result, gpointer p) {
  std::unique_ptr<BodyRead> r(static_cast<BodyRead*>(p));
  try {
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!chunk) {
      r->resolver.reject(std::string("invocation body unreadable: ") + (error ? error->message : "unknown error"));
      if (error) g_error_free(error);
      return;
    }
    gsize n = 0;
    const void* bytes = g_bytes_get_data(chunk, &n);
    if (n > 0) r->data.append(static_cast<const char*>(bytes), n);
    g_bytes_unref(chunk);
    if (n == 0) {
      finish_body(std::move(r));
    } else {
      read_body_chunk(std::move(r));
    }
  } catch (const std::exception& e) {
    r->resolver.reject(e.what());
  }
}

void receive_body(Runtime& rt, WebKitURISchemeRequest* req, BodyFinish finish) {
  Resolver resolver = make_body_resolver(req);
  try {
    // The same sender checks as the message path: one of our views, showing our origin,
    // and (once read) the key that only its top frame holds.
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req);
    const char* method = webkit_uri_scheme_request_get_http_method(req);
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(req);
    if (!window_of(rt, view) || !on_own_origin(webkit_web_view_get_uri(view)) || !method ||
        std::strcmp(method, "POST") != 0 || !stream) {
      if (stream) g_object_unref(stream);
      resolver.reject("invocation refused");
      return;
    }
    auto r = std::make_unique<BodyRead>(&rt, req, view, stream, std::move(resolver), finish);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(req);
    goffset length = headers ? soup_message_headers_get_content_length(headers) : 0;
    if (length > 0 && length < (goffset{1} << 30)) r->data.reserve(static_cast<size_t>(length));
    read_body_chunk(std::move(r));
  } catch (const std::exception& e) {
    resolver.reject(e.what());
  }
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);

WebKitWebView* automation_view = nullptr;

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) { return automation_view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* rt = static_cast<Runtime*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, rt->ctx.product_name.c_str());
  webkit_application_info_set_version(info, VARNOSIL_VERSION_MAJOR, VARNOSIL_VERSION_MINOR, VARNOSIL_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

WebKitWebContext* make_web_context(Runtime& rt) {
  std::string base = std::string(g_get_user_data_dir()) + "/" + rt.ctx.identifier;
  std::string cache = std::string(g_get_user_cache_dir()) + "/" + rt.ctx.identifier;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                                                   "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(ctx, kScheme, &on_scheme_request, &rt, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(sec, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, kScheme);
  if (rt.automation) {
    webkit_web_context_set_automation_allowed(ctx, TRUE);
    g_signal_connect(ctx, "automation-started", G_CALLBACK(on_automation_started), &rt);
  }
  return ctx;
}

std::string injected_script(const Runtime& rt) {
  std::string ipc = page_scripts::ipc;
  const std::string marker = "__VARNOSIL_INVOKE_KEY__";
  auto pos = ipc.find(marker);
  if (pos == std::string::npos) fatal("invocation script has no key marker");
  ipc.replace(pos, marker.size(), rt.invoke_key);
  for (const auto* list : {&rt.core_plugins, &rt.plugins}) {
    for (const auto& p : *list) {
      std::string s = p->page_script();
      if (!s.empty()) ipc += "\n;" + s;
    }
  }
  return ipc;
}

// Without a GPU render node, compositing runs on a software GL: every frame of the smallest
// animation or text change recomposes the whole window, several times the cost of painting
// just what changed, and its buffers hold some 130 MB.
bool has_gpu_render_node() {
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

void create_web_view(Runtime& rt, Window::Impl& w) {
  if (!rt.web_context) rt.web_context = make_web_context(rt);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  std::string script = injected_script(rt);
  std::string pattern = std::string(kOrigin) + "/*";
  const char* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(ucm, us);
  webkit_user_script_unref(us);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "varnosil", nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::varnosil", G_CALLBACK(on_script_message), &w);

  w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", rt.web_context, "user-content-manager",
                                        ucm, "is-controlled-by-automation", rt.automation ? TRUE : FALSE, nullptr));
  g_object_unref(ucm);
  WebKitSettings* settings = webkit_web_view_get_settings(w.view);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  if (!has_gpu_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  if (w.config.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w.view, &clear);
  }
  g_signal_connect(w.view, "decide-policy", G_CALLBACK(on_decide_policy), &w);
  g_signal_connect(w.view, "create", G_CALLBACK(on_create), &w);
  g_signal_connect(w.view, "close", G_CALLBACK(on_view_close), &w);
  g_signal_connect(w.view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(w.view, "button-press-event", G_CALLBACK(on_button_press), &w);
  install_window_events(w);
  if (w.config.drag_drop_enabled) install_file_drops(w);
  install_resize_edges(w);
  install_key_names(w);
  if (w.config.label == "main" || !automation_view) automation_view = w.view;
  if (w.config.label == "main") rt.hub->attach(w.view);
  std::string url = std::string(kOrigin) + "/" + w.config.url;
  webkit_web_view_load_uri(w.view, url.c_str());
}

void handle_invocation(Runtime& rt, Window::Impl& w, Invocation inv) {
  Caller caller{w.config.label, on_own_origin(webkit_web_view_get_uri(w.view))};
  AdmissionResult adm = admit(rt.ctx.authority, inv.cmd, caller);
  switch (adm.kind) {
    case Admission::Refused:
      inv.resolver.reject(not_allowed(inv.cmd));
      return;
    case Admission::App:
      if (!rt.invoke || !rt.invoke(*rt.app, inv)) inv.resolver.reject(command_not_found(inv.cmd));
      return;
    case Admission::Granted:
      break;
  }
  inv.scope = adm.scope;
  std::string_view key = inv.cmd;
  key.remove_prefix(std::strlen("plugin:"));
  auto bar = key.find('|');
  std::string_view source = key.substr(0, bar);
  std::string_view command = bar == std::string_view::npos ? std::string_view{} : key.substr(bar + 1);
  if (source == "event" && (command == "listen" || command == "unlisten")) {
    // Listeners live in the page; every event reaches every page.
    inv.resolver.resolve(nullptr);
    return;
  }
  for (auto* list : {&rt.core_plugins, &rt.plugins}) {
    for (auto& p : *list) {
      if (p->name() != source) continue;
      std::string full = inv.cmd;
      inv.cmd = std::string(command);
      if (!p->invoke(*rt.app, inv)) inv.resolver.reject(command_not_found(full));
      return;
    }
  }
  inv.resolver.reject(command_not_found(inv.cmd));
}

}  // namespace varnosil::platform
