/*
 * Decides which addresses the update check may contact, fetches from them and turns the answers
 * into a download address or an update offer. Control enters at fetch_latest_release or
 * check_manifest, which build a Client, go through http_get_following_redirects and read the body
 * with read_body before the text is parsed. Each hop passes check_update_url first, which rests on
 * parse_uri and its split of an address into views of the caller's string. Nothing is kept between
 * calls, and failures travel up as orv::Result with context added on the way.
 */
#include <orv_platform/update/fetch.hpp>

#include <orv_platform/update/records.hpp>

#include <orv/log.hpp>

#include <fmt/core.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace orv_platform::update {

namespace {

constexpr std::string_view kTarget = "orv_platform::update";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_unreserved(char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
// strchr also matches the terminating zero of its list, so a NUL byte would count as a delimiter
// without the second test.
bool is_sub_delim(char c) { return std::strchr("!$&'()*+,;=", c) != nullptr && c != 0; }

// The parts of a URI reference that the rule looks at.
struct UriParts {
  // Views into the string given to parse_uri, so they are valid only while that string lives
  // unchanged.
  std::string_view scheme;
  bool has_authority = false;
  std::string_view authority;
};

// Passes unreserved characters, sub-delimiters, whole percent escapes and whatever `extra` adds
// for the part being checked. An empty string passes.
orv::Result<> check_chars(std::string_view s, std::string_view extra) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // Both digits must lie inside the string: for "%2F" at i = 0, i + 2 is 2 and the size 3, so
      // it passes, while "%2" fails before s[i + 2] is read.
      if (i + 2 >= s.size() || !is_hex(s[i + 1]) || !is_hex(s[i + 2])) {
        return orv::fail(orv::ErrorKind::InvalidInput, "a percent sign without two hexadecimal digits");
      }
      i += 2;
      continue;
    }
    if (is_unreserved(c) || is_sub_delim(c) || (c != 0 && extra.find(c) != std::string_view::npos)) continue;
    auto u = static_cast<unsigned char>(c);
    // Blanks, control bytes and bytes above ASCII are reported as hex, since printing them raw
    // would garble the message; a printable one such as "<" is shown as itself by the next line.
    if (u < 0x21 || u > 0x7e) return orv::fail(orv::ErrorKind::InvalidInput, "the byte 0x{:02x} is not allowed", u);
    return orv::fail(orv::ErrorKind::InvalidInput, "the character {} is not allowed", c);
  }
  return {};
}

// Checks user info, host and port in turn. User info is accepted here as valid syntax;
// check_update_url is what refuses it.
orv::Result<> check_authority(std::string_view a) {
  auto at = a.rfind('@');
  if (at != std::string_view::npos) {
    ORV_TRY(check_chars(a.substr(0, at), ":"));
    a.remove_prefix(at + 1);
  }
  std::string_view port;
  if (a.starts_with('[')) {
    auto close = a.find(']');
    if (close == std::string_view::npos) return orv::fail(orv::ErrorKind::InvalidInput, "a bracketed host is not closed");
    // For "[::1]:8080" close is 4, so inside is "::1", after is ":8080" and the port becomes
    // "8080".
    std::string_view inside = a.substr(1, close - 1);
    if (inside.empty() || !std::all_of(inside.begin(), inside.end(), [](char c) { return is_hex(c) || c == ':' || c == '.'; })) {
      return orv::fail(orv::ErrorKind::InvalidInput, "a bracketed host is no IP address");
    }
    std::string_view after = a.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return orv::fail(orv::ErrorKind::InvalidInput, "text after a bracketed host");
    if (!after.empty()) port = after.substr(1);
  } else {
    auto colon = a.find(':');
    // Without a colon substr takes the whole rest as the host. The host gets no extra characters,
    // so a "/" or "@" in it is an error.
    ORV_TRY(check_chars(a.substr(0, colon), ""));
    if (colon != std::string_view::npos) port = a.substr(colon + 1);
  }
  // all_of holds for an empty range, so a missing port and a bare trailing colon both pass.
  if (!std::all_of(port.begin(), port.end(), is_digit)) return orv::fail(orv::ErrorKind::InvalidInput, "the port is not a number");
  return {};
}

orv::Result<UriParts> parse_uri(std::string_view s) {
  UriParts parts;
  auto first = s.find_first_of(":/?#");
  if (first != std::string_view::npos && s[first] == ':') {
    std::string_view scheme = s.substr(0, first);
    if (scheme.empty() || !is_alpha(scheme[0]) ||
        !std::all_of(scheme.begin(), scheme.end(), [](char c) { return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; })) {
      return orv::fail(orv::ErrorKind::InvalidInput, "the text before the first colon is no scheme");
    }
    parts.scheme = scheme;
    s.remove_prefix(first + 1);
  }
  if (s.starts_with("//")) {
    s.remove_prefix(2);
    auto end = s.find_first_of("/?#");
    parts.has_authority = true;
    parts.authority = s.substr(0, end);
    ORV_TRY(check_authority(parts.authority));
    // substr throws when it starts at npos, so an address that ends with its authority needs the
    // empty view instead.
    s = end == std::string_view::npos ? std::string_view{} : s.substr(end);
  }
  // The rest: path, query and fragment; one "#" at most.
  auto hash = s.find('#');
  ORV_TRY(check_chars(s.substr(0, hash), ":@/?"));
  // "#" is not among the extra characters, so a second one inside the fragment is refused here.
  if (hash != std::string_view::npos) ORV_TRY(check_chars(s.substr(hash + 1), ":@/?"));
  return parts;
}

// Drops the port but keeps the brackets: "[::1]:80" gives "[::1]". It does not skip user info, so
// the caller must have ruled out "@" first, as check_update_url does.
std::string_view host_of(std::string_view authority) {
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

// Judges the text alone and looks no name up: apart from "localhost", only literal addresses can
// be loopback.
bool is_loopback(std::string_view host) {
  if (host == "localhost") return true;
  while (host.starts_with('[')) host.remove_prefix(1);
  while (host.ends_with(']')) host.remove_suffix(1);
  // inet_pton needs a zero-terminated string, which a view does not promise.
  std::string h(host);
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
  return false;
}

// Only the first argument is lowered, so `want` must be given in lower case.
bool scheme_is(std::string_view scheme, std::string_view want) {
  return scheme.size() == want.size() && std::equal(scheme.begin(), scheme.end(), want.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// A location header that names a next address: visible ASCII and tabs only.
bool usable_location(std::string_view v) {
  return std::all_of(v.begin(), v.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return c == '\t' || (u >= 32 && u <= 126);
  });
}

orv::Result<std::string> read_body(Answer& answer, std::string what) {
  auto text = answer.read_text(answer_text_limit);
  if (!text) return orv::fail(std::move(text).error().context(std::move(what)));
  return text;
}

}  // namespace

ClientSettings check_client_settings() {
  ClientSettings s;
  s.whole_request = Millis(30'000);
  return s;
}

std::string error_chain(const orv::Error& e) { return e.text(); }

orv::Result<std::string> check_update_url(std::string_view address) {
  auto parts = parse_uri(address);
  if (!parts) return orv::fail(std::move(parts).error().context(fmt::format("{} is not a URL", address)));
  if (!parts->has_authority || parts->authority.empty()) {
    return orv::fail(orv::ErrorKind::InvalidInput, "{} has no host", address);
  }
  // This has to come before host_of, which would take the user name in "user:pw@host" for the
  // host.
  if (parts->authority.find('@') != std::string_view::npos) {
    return orv::fail(orv::ErrorKind::InvalidInput, "{} carries credentials", address);
  }
  std::string_view host = host_of(parts->authority);
  bool allowed = scheme_is(parts->scheme, "https") || (scheme_is(parts->scheme, "http") && is_loopback(host));
  if (!allowed) return orv::fail(orv::ErrorKind::InvalidInput, "{} is not https", address);
  return std::string(host);
}

orv::Result<Answer> http_get_following_redirects(const Client& client, std::string_view address) {
  std::string current(address);
  for (int hop = 0;; ++hop) {
    // Checked at the top of the loop, so the first address and each redirect target meet the same
    // rule before a request goes out.
    ORV_TRY(check_update_url(current));
    auto answer = client.get(current);
    if (!answer) return orv::fail(std::move(answer).error().context(fmt::format("cannot fetch {}", current)));
    long status = answer->status();
    // Client::get already turns 400 to 599 into errors, so what is returned here is an answer
    // outside those and outside the redirects.
    if (status < 300 || status > 399) return answer;
    auto location = answer->header("location");
    if (!location || !usable_location(*location)) {
      return orv::fail(orv::ErrorKind::InvalidData, "{} redirects without a location", current);
    }
    std::string next;
    // A location starting with "/" keeps the scheme, host and port of the current address.
    // Anything else is taken as a full address, so a relative one such as "next" fails
    // check_update_url on the next pass.
    if (location->starts_with('/')) {
      auto parts = parse_uri(current);
      std::string_view scheme = parts && !parts->scheme.empty() ? parts->scheme : std::string_view("https");
      std::string_view authority = parts ? parts->authority : std::string_view{};
      next = fmt::format("{}://{}{}", scheme, authority, *location);
    } else {
      next = *location;
    }
    // hop counts from 0, so the sixth request has hop 5, and a redirect in its answer ends the
    // fetch.
    if (hop == redirect_limit) return orv::fail(orv::ErrorKind::InvalidData, "too many redirects");
    // parts held views into current, so next had to be a finished string of its own before current
    // is replaced.
    current = std::move(next);
  }
}

// Returns the address of the first asset whose name matches exactly. It is passed on as the
// release text gives it, without going through check_update_url here.
orv::Result<std::string> fetch_latest_release(std::string_view endpoint, std::string_view asset_name,
                                              const ClientSettings& settings) {
  Client client(settings);
  Answer answer = ORV_TRY(http_get_following_redirects(client, endpoint));
  std::string text = ORV_TRY(read_body(answer, "cannot read the latest release"));
  auto latest = read_latest(text);
  if (!latest) return orv::fail(std::move(latest).error().context("the latest release is not valid"));
  for (const auto& asset : latest->assets) {
    if (asset.name == asset_name) return asset.browser_download_url;
  }
  return orv::fail(orv::ErrorKind::NotFound, "release {} has no {}", latest->tag_name, asset_name);
}

orv::Result<std::optional<UpdateOffer>> check_manifest(const Version& current, std::string_view manifest_address,
                                                       const ClientSettings& settings) {
  // An address that fails the rule returns from here, before anything is logged or sent.
  std::string host = ORV_TRY(check_update_url(manifest_address));
  orv::log_info(kTarget, "update check: asking {}", host);
  // The lambda is called at once. Its early returns leave only the lambda, so each outcome, error
  // or not, reaches the log lines below.
  auto checked = [&]() -> orv::Result<std::optional<UpdateOffer>> {
    Client client(settings);
    Answer answer = ORV_TRY(http_get_following_redirects(client, manifest_address));
    std::string text = ORV_TRY(read_body(answer, "cannot read the update manifest"));
    auto manifest = read_manifest(text);
    if (!manifest) return orv::fail(std::move(manifest).error().context("the update manifest is not valid"));
    auto asset = manifest->assets.find(platform_key());
    if (asset == manifest->assets.end()) {
      return orv::fail(orv::ErrorKind::NotFound, "release {} has no build for {}", manifest->version.text(), platform_key());
    }
    // A bad package address fails the check even when nothing is newer.
    ORV_TRY(check_update_url(asset->second.url));
    // An equal or older version gives an empty optional, which is a success and not an error.
    if (manifest->version > current) return UpdateOffer{asset->second.url, asset->second.sha256, manifest->version};
    return std::optional<UpdateOffer>{};
  }();
  // Three outcomes: an error, a filled optional and an empty one. The second test dereferences
  // checked, so it must follow the error test.
  if (!checked) orv::log_warn(kTarget, "update check: {} failed: {}", host, error_chain(checked.error()));
  else if (*checked) orv::log_info(kTarget, "update check: {} offers {}", host, (*checked)->version.text());
  else orv::log_info(kTarget, "update check: {} has nothing newer than {}", host, current.text());
  return checked;
}

}  // namespace orv_platform::update
