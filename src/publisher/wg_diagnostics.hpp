// The connection report: which region, application id and system proxy are in use, whether the
// publisher's API and sign-in API answer, and one line of advice.
#pragma once

#include <string>
#include <string_view>

namespace tidebell {

// The report's lines joined with "\n". Never fails; a failure becomes a "FAILED — …" line.
std::string wg_connectivity_diagnostics(std::string_view region);

// One probe: "OK — reachable, app-id accepted", "reachable but WG status=…", "reachable but
// unexpected response" or "FAILED — " and the failure.
std::string probe_wg_endpoint(const std::string& url);

// The publisher API's base address with the relay token hidden: scheme and host, then "/…/"
// and the region segment; a password in it hidden as well.
std::string masked_api_base(std::string_view base_url);

}  // namespace tidebell
