/*
 * Turns a request to attach pictures into Markdown links in three steps. plan_attach sorts the
 * request into notices and items, copy_pictures writes the items into the target folder, and
 * settle_pictures makes link text or a notice from the resulting paths. The steps share nothing
 * but what is passed between them, so the copy can run in the background while the plan keeps the
 * folder it started from. That folder is compared with the current one before a link is built,
 * since the links are relative to it.
 */
#include <orv_zivu/features/pictures.hpp>

#include <orv_files/new_files.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>
#include <orv/utf8.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <span>

namespace orv_zivu::features {

namespace stdfs = std::filesystem;

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // Changes only the bytes A to Z, whatever the locale, so the bytes of multi-byte UTF-8
  // characters pass through unchanged.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string percent_encode(std::string_view component) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a signed byte above 127 would shift to a negative index into kHex.
  // For example, "é" is the bytes C3 A9 and becomes "%C3%A9".
  for (unsigned char c : component) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The stem with every C0 and C1 control and DEL blanked, then the link text's own specials escaped.
std::string alt_text(std::string_view stem) {
  std::string blanked;
  const std::string text = orv::lossy_utf8(stem);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes are tested one at a time, but C1 controls take two bytes in UTF-8: C2 followed by 80
    // to 9F. C2 is never a continuation byte, so in valid UTF-8 the pair cannot match the middle
    // of another character.
    if (c < 32 || c == 127) {
      blanked += ' ';
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      blanked += ' ';  // U+0080..U+009F
      // Skips the second byte of the pair; left in, it would be a stray continuation byte and the
      // text would no longer be valid UTF-8.
      ++i;
    } else {
      blanked += static_cast<char>(c);
    }
  }
  std::string out;
  // An unescaped "]" could end the link text early. The stem "a[1]" comes out as "a\[1\]".
  for (char c : blanked) {
    if (c == '\\') out += "\\\\";
    else if (c == '[') out += "\\[";
    else if (c == ']') out += "\\]";
    else out += c;
  }
  return out;
}

bool name_is_text(const stdfs::path& path) {
  if (!path.has_filename()) return false;
  return orv::is_valid_utf8(path.filename().native());
}

}  // namespace

bool is_picture_path(const stdfs::path& path) {
  static constexpr std::array<std::string_view, 7> kExtensions = {"png", "jpg", "jpeg", "gif", "webp", "svg", "bmp"};
  const std::string ext = path.extension().native();
  // Covers no extension and a bare trailing dot; substr(1) on an empty string would throw.
  // "Photo.JPG" gives ".JPG" and then matches as "jpg", while a file named just ".png" has no
  // extension and is refused.
  if (ext.size() < 2) return false;
  const std::string lower = ascii_lower(std::string_view(ext).substr(1));
  return std::find(kExtensions.begin(), kExtensions.end(), lower) != kExtensions.end();
}

std::optional<std::string_view> pasted_extension(std::string_view format) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kFormats = {{
      {"png", "png"}, {"jpeg", "jpg"}, {"webp", "webp"}, {"gif", "gif"}, {"svg", "svg"},
      {"bmp", "bmp"}, {"tiff", "tiff"}, {"ico", "ico"}, {"pnm", "pnm"},
  }};
  for (const auto& [name, ext] : kFormats)
    if (name == format) return ext;
  return std::nullopt;
}

std::string pasted_name(std::string_view extension, std::chrono::system_clock::time_point now) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return fmt::format("pasted-{}.{}", ms < 0 ? 0 : ms, extension);
}

std::string picture_link(const stdfs::path& folder, const stdfs::path& picture) {
  // Purely lexical, with no disk access, so both paths must be spelled from the same root. An
  // empty result or a leading ".." means the picture is not under the folder.
  const stdfs::path relative = picture.lexically_relative(folder);
  ORV_ASSERT(!relative.empty() && *relative.begin() != "..", "a copied picture lies inside the document's folder");
  std::string target;
  // Encoding part by part keeps the "/" separators literal. With folder "/d", the picture
  // "/d/assets/a b.png" gives "![a b](assets/a%20b.png)".
  for (const stdfs::path& part : relative) {
    if (!target.empty()) target += '/';
    target += percent_encode(part.native());
  }
  return fmt::format("![{}]({})", alt_text(picture.stem().native()), target);
}

AttachPlan plan_attach(PictureRequest request, std::uint8_t mode, const std::optional<stdfs::path>& folder,
                       std::chrono::system_clock::time_point now) {
  AttachPlan plan;
  // Tested before the folder, so an untitled document in preview gets the preview notice alone.
  if (mode == 2) {
    plan.notices.push_back({NoticeKind::Information, "zivu.attach.preview", {}});
    return plan;
  }
  if (!folder) {
    plan.notices.push_back({NoticeKind::Information, "zivu.attach.untitled", {}});
    return plan;
  }
  if (auto* files = std::get_if<picture::Files>(&request)) {
    std::vector<stdfs::path> pictures;
    bool others = false;
    // Files that are not pictures are dropped before names are checked, so a file failing both
    // tests counts only for the first notice. Each flag yields one notice however many files set
    // it: "a.png", "b.txt" and "c.txt" leave one item and one notice.
    for (stdfs::path& p : files->paths) {
      if (is_picture_path(p)) pictures.push_back(std::move(p));
      else others = true;
    }
    if (others) plan.notices.push_back({NoticeKind::Information, "zivu.attach.images", {}});
    bool unnamed = false;
    for (stdfs::path& p : pictures) {
      if (name_is_text(p)) plan.items.push_back({std::move(p), {}, {}});
      else unnamed = true;
    }
    if (unnamed) plan.notices.push_back({NoticeKind::Information, "zivu.attach.name", {}});
  } else {
    auto& pasted = std::get<picture::Pasted>(request);
    // The clipboard only hands over the nine formats; anything else still keeps its own word.
    std::string_view ext = pasted_extension(pasted.format).value_or(pasted.format);
    // ext may be a view into pasted.format, so only the bytes are moved out of pasted.
    plan.items.push_back({std::nullopt, pasted_name(ext, now), std::move(pasted.bytes)});
  }
  // With nothing to copy, folder and target stay empty; attach_pictures tests items before it uses
  // either.
  if (plan.items.empty()) return plan;
  orv::log_info(kAttachTarget, "zivu: {} pictures copy in", plan.items.size());
  plan.folder = *folder;
  plan.target = *folder / "assets";
  return plan;
}

orv::Result<std::vector<stdfs::path>> copy_pictures(const std::vector<PictureItem>& items, const stdfs::path& target) {
  std::vector<stdfs::path> made;
  for (const PictureItem& item : items) {
    if (item.source) {
      // Keeps the path the copy returns and not one built from the source, because the link must
      // name the file actually made. Results stay in item order, which becomes the order of the
      // links.
      made.push_back(ORV_TRY(orv_files::save::copy_file_into(*item.source, target)));
    } else {
      made.push_back(ORV_TRY(orv_files::save::write_new_file_into(target, item.name, std::span(item.bytes))));
    }
  }
  return made;
}

PictureOutcome settle_pictures(const stdfs::path& folder_at_start, const std::optional<stdfs::path>& folder_now,
                               const orv::Result<std::vector<stdfs::path>>& copied) {
  // Must come first, since the code below dereferences copied.
  if (!copied) {
    orv::log_error(kAttachTarget, "zivu: a picture did not copy: {}", copied.error().text());
    return {std::nullopt, NoticeRequest{NoticeKind::Error, "office.error.engine", {{"error", copied.error().text()}}}};
  }
  // Having no folder now counts as moved. Path equality goes by components, so "/d//x" equals
  // "/d/x", but it does not consult the disk: the same folder reached through a symlink counts as
  // moved.
  if (!folder_now || !(folder_now->native() == folder_at_start.native() || *folder_now == folder_at_start)) {
    orv::log_info(kAttachTarget, "zivu: the file moved while pictures copied");
    // The copies stay where they were written, so the notice names the assets folder at the
    // starting location.
    return {std::nullopt, NoticeRequest{NoticeKind::Information, "zivu.attach.moved",
                                        {{"folder", (folder_at_start / "assets").string()}}}};
  }
  std::string text;
  for (const stdfs::path& p : *copied) {
    // Puts a newline between links only, with none before the first or after the last.
    if (!text.empty()) text += '\n';
    text += picture_link(folder_at_start, p);
  }
  return {std::move(text), std::nullopt};
}

NoticeRequest pictures_refused() { return {NoticeKind::Information, "zivu.attach.preview", {}}; }

}  // namespace orv_zivu::features
