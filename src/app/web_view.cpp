#include <cstdio>
#include <filesystem>
#include <string_view>

#include "app/shell.hpp"

namespace quorvel::app {
namespace {

// Installed before any page script: events that arrive before the page's host module loads wait
// in the queue; the host module replaces `dispatch` and drains it.
// It also names the desktop the page runs on: the web view's user agent claims macOS, so the page
// cannot tell which key names to show from it.
constexpr const char* kEventQueueScript = R"JS(
window.__quorvelPlatform = "linux";
if (!window.__quorvelEvents) {
  window.__quorvelEvents = {
    queue: [],
    dispatch(name, payload) { this.queue.push({ name, payload }); },
  };
}
)JS";

bool is_external_link(std::string_view uri) {
  for (std::string_view scheme : {"http:", "https:", "mailto:", "tel:"}) {
    if (uri.starts_with(scheme)) return true;
  }
  return false;
}

bool is_own_page(const Shell& shell, std::string_view uri) {
  std::string origin = shell.config.page_origin() + "/";
  return uri.starts_with(origin) || uri == "about:blank";
}

// Links the user clicks to another site go to the desktop's default program; nothing else leaves
// the window, and the window never leaves its own origin.
void hand_off_link(Shell& shell, WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri == nullptr || !is_external_link(uri)) return;
  if (!webkit_navigation_action_is_user_gesture(action)) return;
  (void)shell.handle->env().open(uri);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr && is_own_page(shell, uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  hand_off_link(shell, action);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open and target="_blank": never a second window.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  hand_off_link(*static_cast<Shell*>(data), action);
  return nullptr;
}

gboolean on_button_press(GtkWidget*, GdkEvent* event, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.last_press != nullptr) gdk_event_free(shell.last_press);
  shell.last_press = gdk_event_copy(event);
  return FALSE;
}

// Opening a connection for a link before the policy refuses it would leak the click.
void disable_link_prefetch(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    std::string_view id = webkit_feature_get_identifier(feature);
    if (id == "LinkPreconnect" || id == "LinkDNSPrefetch") {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
}

// Without a GPU render node, GL is emulated on the CPU: composited layers then cost memory for
// their emulated textures (about 90 MiB in the web process at the vault gate) and gain no speed.
bool has_gpu_render_node() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Shell*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell.config.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), &shell);
}

// The start-up benchmark's finish line: the gate's first field has rendered and a frame with it
// is on its way to the screen. The message carries the page's own timeline, in milliseconds since
// the navigation began, so the benchmark can say where the time went.
constexpr const char* kGateReadyScript = R"JS(
let rendered = 0;
const list = {};
const fetchOfPage = window.fetch;
window.fetch = (resource, ...rest) => {
  const asked = String(resource).endsWith('/vaults_list') && !list.sent;
  if (asked) list.sent = performance.now();
  const reply = fetchOfPage(resource, ...rest);
  const answered = () => { list.answered = performance.now(); };
  if (asked) reply.then(answered, answered);
  return reply;
};
new MutationObserver((_, watch) => {
  const root = document.getElementById('app');
  if (!rendered && root && root.firstChild) rendered = performance.now();
  if (!document.querySelector('.ug-input')) return;
  watch.disconnect();
  const field = performance.now();
  requestAnimationFrame(() => {
    const nav = performance.getEntriesByType('navigation')[0] || {};
    const at = (value) => Math.round(value || 0);
    window.webkit.messageHandlers.quorvelGateReady.postMessage(JSON.stringify({
      document: at(nav.responseEnd),
      scripts_run: at(nav.domContentLoadedEventStart),
      list_sent: at(list.sent),
      list_answered: at(list.answered),
      rendered: at(rendered),
      field: at(field),
      frame: at(performance.now()),
    }));
  });
}).observe(document, { childList: true, subtree: true });
)JS";

void on_gate_ready(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  std::puts("gate-ready");
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (jsc_value_is_string(value)) {
    char* timeline = jsc_value_to_string(value);
    std::printf("timeline %s\n", timeline);
    g_free(timeline);
  }
  std::fflush(stdout);
  g_application_quit(G_APPLICATION(shell.application));
}

void on_view_close(WebKitWebView*, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (shell.window != nullptr) gtk_widget_destroy(GTK_WIDGET(shell.window));
}

}  // namespace

WebKitWebView* create_web_view(Shell& shell) {
  shell.context = webkit_web_context_new();
  register_page_scheme(shell);
  register_ipc_scheme(shell);
  if (shell.options.automation) {
    webkit_web_context_set_automation_allowed(shell.context, TRUE);
    g_signal_connect(shell.context, "automation-started", G_CALLBACK(on_automation_started), &shell);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(kEventQueueScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  if (shell.options.exit_when_gate_ready) {
    WebKitUserScript* watch = webkit_user_script_new(kGateReadyScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, watch);
    webkit_user_script_unref(watch);
    g_signal_connect(content, "script-message-received::quorvelGateReady", G_CALLBACK(on_gate_ready), &shell);
    webkit_user_content_manager_register_script_message_handler(content, "quorvelGateReady");
  }

  WebKitSettings* settings = webkit_settings_new();
  disable_link_prefetch(settings);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (!has_gpu_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context, "user-content-manager", content, "settings",
      settings, "default-content-security-policy", shell.config.content_security_policy.c_str(),
      "is-controlled-by-automation", shell.options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &shell);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &shell);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), &shell);
  return view;
}

}  // namespace quorvel::app
