// The network side of the update check: the rule every update address must pass, a GET that
// follows redirects by hand and puts every hop through that rule, the manifest's address in the
// latest release, and a manifest checked against the running build.
#pragma once

#include <orv_platform/update/http.hpp>
#include <orv_platform/update/version.hpp>

#include <orv/result.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace orv_platform::update {

struct UpdateOffer {
  std::string url;
  std::string sha256;
  Version version;
};

// An answer body read as text may hold this much.
inline constexpr std::size_t answer_text_limit = 1'048'576;
// Redirects followed for one fetch (so at most six requests).
inline constexpr int redirect_limit = 5;

// The check client: 30 s for each whole request, everything else the client's defaults.
ClientSettings check_client_settings();

// The host of an address that may be fetched: https anywhere, plain http to loopback only.
orv::Result<std::string> check_update_url(std::string_view address);

// The first answer that is not a redirect, its body not yet read.
orv::Result<Answer> http_get_following_redirects(const Client& client, std::string_view address);

// The download address of the release asset called `asset_name`.
orv::Result<std::string> fetch_latest_release(std::string_view endpoint, std::string_view asset_name,
                                              const ClientSettings& settings = check_client_settings());

// An offer when the manifest's build is newer than `current`, nothing when it is not.
orv::Result<std::optional<UpdateOffer>> check_manifest(const Version& current, std::string_view manifest_address,
                                                       const ClientSettings& settings = check_client_settings());

// An error as the update code writes it: its message, then each cause, joined by ": ".
std::string error_chain(const orv::Error& e);

}  // namespace orv_platform::update
