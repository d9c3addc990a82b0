/*
 * Builds the text report a user reads when sign-in or statistics do not work. It resolves the
 * region and the application id, sends one live request each to the statistics API and the sign-in
 * API, and ends with advice that depends on whether a line contains "FAILED". Addresses and error
 * texts are masked before they enter the report, because they can carry passwords or tokens and
 * the report is made to be shown.
 */
#include "publisher/wg_diagnostics.hpp"

#include <nlohmann/json.hpp>

#include "core/region.hpp"
#include "core/text_util.hpp"
#include "net/http.hpp"
#include "net/http_client.hpp"
#include "publisher/wg_api.hpp"
#include "publisher/wg_auth.hpp"
#include "settings/settings.hpp"
#include "settings/settings_defaults.hpp"

namespace tidebell {

using nlohmann::json;

namespace {

// Applies to each of the two probes, which run one after the other, so the report can wait about
// twice this long.
constexpr double kProbeTimeoutSecs = 7.0;

// The text with the password of every "scheme://user:password@" hidden.
std::string mask_url_password(std::string text) {
    std::size_t from = 0;
    while ((from = text.find("://", from)) != std::string::npos) {
        from += 3;
        const std::size_t end = text.find_first_of("/ ", from);
        // The last "@" before the path is the one that ends the password, so a password with an
        // "@" in it is covered whole. The search starts from the end of the authority, not of the
        // text, to leave later addresses to their own turn.
        const std::size_t at = text.rfind('@', end == std::string::npos ? text.size() : end);
        if (at == std::string::npos || at < from) continue;
        const std::size_t colon = text.find(':', from);
        if (colon != std::string::npos && colon < at) {
            text.replace(colon + 1, at - colon - 1, "***");
        }
    }
    return text;
}

}  // namespace

std::string masked_api_base(std::string_view base_url) {
    std::string_view rest = base_url;
    std::string scheme;
    // An address without a scheme is accepted too; what precedes the first "/" then counts as the
    // authority.
    if (const auto at = rest.find("://"); at != std::string_view::npos) {
        scheme = std::string(rest.substr(0, at + 3));
        rest.remove_prefix(at + 3);
    }
    const auto slash = rest.find('/');
    std::string authority(rest.substr(0, slash));
    // Here the user name goes along with the password: "u:p@host" becomes "***@host".
    if (const auto at = authority.rfind('@'); at != std::string::npos) {
        authority = "***@" + authority.substr(at + 1);
    }
    if (slash == std::string_view::npos) return scheme + authority;
    const std::string_view path = rest.substr(slash + 1);
    const auto last = path.rfind('/');
    if (last == std::string_view::npos) return scheme + authority + "/" + std::string(path);
    return scheme + authority + "/\u2026/" + std::string(path.substr(last + 1));
}

std::string probe_wg_endpoint(const std::string& url) {
    RequestOptions options;
    options.timeout_secs = kProbeTimeoutSecs;
    // Sent with send_json and not wg_api_send, whose cap of 5 s would cut the 7 s short.
    const JsonResponse response = send_json(new_json_request(url), options);
    if (!response.ok()) return "FAILED \u2014 " + mask_auth_secrets(response.error);
    const json answer = response.value.value_or(json());
    // A publisher error still proves that the host answers, so it is reported as reachable with
    // its status. An answer without a body becomes null and falls through to the last line.
    if (answer.is_object() && answer.contains("status") && answer["status"].is_string()) {
        const std::string& status = answer["status"].get_ref<const std::string&>();
        if (status == "ok") return "OK \u2014 reachable, app-id accepted";
        return "reachable but WG status=" + status + " (" +
               wg_error_text(answer, "WG returned an error") + ")";
    }
    return "reachable but unexpected response";
}

std::string wg_connectivity_diagnostics(std::string_view region_text) {
    const std::string region = normalize_region(region_text);
    const std::string app_id(trim_unicode(resolve_wg_application_id()));
    // The report names the source and the length of the id but not the id itself; the length is
    // enough to spot a blank or cut-off value.
    const bool built_in = app_id == kDefaultWgApplicationId;
    std::vector<std::string> lines;
    lines.push_back("Region: " + region);
    lines.push_back(
        "WG app-id: " + std::string(built_in ? "built-in default" : "overridden (env/config)") +
        " (" + std::to_string(app_id.size()) + " chars)");
    lines.push_back("System proxy: " + mask_url_password(describe_proxy()));
    lines.push_back("");
    // The base address is masked for display, while the probe below uses it in full.
    const std::string base = wg_api_base_url(region);
    lines.push_back("Stats API  (" + masked_api_base(base) + "):");
    lines.push_back("  " + probe_wg_endpoint(base + "/wows/encyclopedia/info/?application_id=" +
                                             percent_encode(app_id)));
    const std::string sign_in_host = wg_hosts(region).sign_in_api;
    lines.push_back("Login API  (" + sign_in_host + "):");
    lines.push_back(
        "  " +
        probe_wg_endpoint(sign_in_host + "/wot/auth/login/?" +
                          form_encode({{"application_id", app_id},
                                       {"redirect_uri", "http://127.0.0.1:47821/wg/callback"},
                                       {"nofollow", "1"},
                                       {"expires_at", std::to_string(wg_unix_now() + 3600)}})));
    lines.push_back("");
    bool failed = false;
    // A status error or an unexpected answer does not contain "FAILED", so the advice then still
    // speaks of reachable endpoints.
    for (const std::string& line : lines)
        failed = failed || line.find("FAILED") != std::string::npos;
    lines.push_back(failed ? "\u2192 A FAILED line means your machine can't reach Wargaming "
                             "directly. If you're on a company/school network or VPN, that's the "
                             "cause \u2014 try without the VPN, or set a system proxy (the app now "
                             "uses it)."
                           : "\u2192 All Wargaming endpoints reachable. Login and live stats "
                             "should work.");
    std::string report;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) report += "\n";
        report += lines[i];
    }
    return report;
}

}  // namespace tidebell
