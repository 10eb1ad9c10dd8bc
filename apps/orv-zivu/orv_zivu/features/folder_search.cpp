#include <orv_zivu/features/folder_search.hpp>
#include <orv_zivu/features/same_file.hpp>

#include <orv_zivu/menus/choices.hpp>

#include <orv_zivu/search_fold.hpp>
#include <orv_zivu/text_file.hpp>

#include <orv_files/fs.hpp>

#include <orv/file_io.hpp>
#include <orv/log.hpp>
#include <orv/text.hpp>

#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>

namespace orv_zivu::features {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kFolderSearchLogTarget = "orv_zivu::side";

// The first `limit` characters of a UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t limit) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (std::size_t count = 0; i < n && count < limit; ++count) U8_FWD_1(p, i, n);
  return text.substr(0, i);
}

LineHit make_hit(std::string_view path, std::string_view line, std::string_view folded_query, std::uint64_t number) {
  std::string folded;
  std::vector<std::uint32_t> char_of_byte;
  fold_for_search(line, folded, char_of_byte);
  std::size_t at = folded.find(folded_query);
  LineHit hit;
  hit.path = std::string(path);
  hit.line = number;
  hit.column = at == std::string::npos ? 0 : char_of_byte[at];
  hit.text = std::string(first_chars(orv::trim_white_space(line), kHitTextChars));
  return hit;
}

}  // namespace

void search_file_lines(std::string_view path, std::string_view text, std::string_view query, std::vector<LineHit>& hits) {
  std::string folded_query;
  fold_for_search(orv::trim_white_space(query), folded_query);
  // A line never holds a line feed, so neither can a match.
  if (folded_query.empty() || folded_query.find('\n') != std::string::npos) return;

  // Folding keeps every line feed where it was and makes none, so the folded text has the same
  // lines: it is searched whole, and only a line that holds the query is folded again, with the
  // map from its bytes back to its characters.
  std::string folded;
  fold_for_search(text, folded);
  const std::string_view all(folded);
  std::size_t folded_line = 0, line = 0;  // where the current line starts in each text
  std::uint64_t number = 1;
  auto next_line = [&] {
    folded_line = all.find('\n', folded_line) + 1;
    line = text.find('\n', line) + 1;
    ++number;
  };
  while (hits.size() < kFileHitLimit) {
    std::size_t at = all.find(folded_query, folded_line);
    if (at == std::string_view::npos) return;
    for (std::size_t feed = all.find('\n', folded_line); feed < at; feed = all.find('\n', folded_line)) next_line();
    std::size_t end = text.find('\n', line);
    bool last = end == std::string_view::npos;
    if (last) end = text.size();
    else if (end > line && text[end - 1] == '\r') --end;
    hits.push_back(make_hit(path, text.substr(line, end - line), folded_query, number));
    if (last) return;
    next_line();
  }
}

namespace {

// The text of one entry and the path its hits carry, or the file that could not be read.
struct Found {
  const std::string* open = nullptr;  // an open tab's text, else the file's in `read`
  std::string read;
  std::string path;
  std::string_view text() const { return open ? std::string_view(*open) : std::string_view(read); }
};

orv::Result<Found> text_of(const SearchFile& file, const std::vector<OpenText>& texts) {
  Found found;
  if (file.tab) {
    auto open = std::find_if(texts.begin(), texts.end(), [&](const OpenText& t) { return t.tab == *file.tab; });
    if (open != texts.end()) {
      found.open = &open->text;
      found.path = open->name;
      return found;
    }
  }
  found.path = file.path.string();
  std::string bytes = ORV_TRY(orv::read_file(file.path));
  TextFile decoded = ORV_TRY(decode_text_file(std::move(bytes)));
  found.read = std::move(decoded.text);
  return found;
}

}  // namespace

SearchOutcome search_folder_task(const std::vector<SearchFile>& files, const std::vector<OpenText>& texts,
                                 std::string_view query, SearchControl* control) {
  SearchOutcome outcome;
  std::size_t told_hits = 0, told_missed = 0;
  for (const SearchFile& file : files) {
    if (control && control->stopped()) break;
    auto found = text_of(file, texts);
    if (!found) {
      orv::log_warn(kFolderSearchLogTarget, "zivu: {} was not searched: {}", file.path.string(), found.error().text());
      outcome.missed.push_back(MissedFile{file.path.string(), found.error().text()});
    } else {
      std::vector<LineHit> hits;
      search_file_lines(found->path, found->text(), query, hits);
      for (LineHit& h : hits)
        outcome.hits.push_back(SearchHit{file.tab, std::move(h.path), std::move(h.text), h.line, h.column});
    }
    bool full = outcome.hits.size() >= kSearchHitLimit;
    if (full) outcome.hits.resize(kSearchHitLimit);
    if (control) {
      control->files_done_.fetch_add(1, std::memory_order_relaxed);
      if (control->progress_ && (outcome.hits.size() > told_hits || outcome.missed.size() > told_missed)) {
        SearchOutcome more;
        more.hits.assign(outcome.hits.begin() + static_cast<std::ptrdiff_t>(told_hits), outcome.hits.end());
        more.missed.assign(outcome.missed.begin() + static_cast<std::ptrdiff_t>(told_missed), outcome.missed.end());
        told_hits = outcome.hits.size(), told_missed = outcome.missed.size();
        control->progress_(more);
      }
    }
    if (full) break;
  }
  return outcome;
}

std::optional<SearchJob> SearchState::start(std::string_view field_text, const SearchDesk& desk, SearchControl::Progress progress) {
  std::string trimmed(orv::trim_white_space(field_text));
  ++generation;
  if (running_) running_->stop();  // its outcome is stale now: no need to finish it
  running_.reset();
  tab = desk.active_tab;
  folder_revision = desk.folder_revision;
  query = trimmed;
  if (query.empty()) {
    hits.clear();
    missed.clear();
    shown_generation_ = generation;
    return std::nullopt;
  }

  SearchJob job;
  job.generation = generation;
  job.query = query;
  // Which open text shows which file; an untitled tab's title is no path, even where a file of
  // that name lies in the current folder.
  std::vector<std::pair<TabId, stdfs::path>> shown;
  for (const SearchDesk::Tab& t : desk.tabs) {
    std::optional<std::string> text = desk.tab_text ? desk.tab_text(t.id) : std::nullopt;
    if (!text) continue;
    job.texts.push_back(OpenText{t.path ? t.path->string() : t.title, t.id, std::move(*text)});
    if (t.path)
      if (auto canonical = orv_files::fs::canonical(*t.path)) shown.emplace_back(t.id, std::move(*canonical));
  }

  if (folder_scope && desk.folder) {
    // An open file is found under the folder as it was opened and, where that path goes through a
    // link, under its canonical form: one lookup here, none per file.
    std::optional<stdfs::path> real_folder;
    if (auto c = orv_files::fs::canonical(*desk.folder); c && !same_file(*c, *desk.folder)) real_folder = std::move(*c);
    for (const std::string& name : desk.folder_files) {
      SearchFile file{std::nullopt, *desk.folder / name};
      auto open = std::find_if(shown.begin(), shown.end(), [&](const auto& s) {
        return same_file(s.second, file.path) || (real_folder && same_file(s.second, *real_folder / name));
      });
      if (open != shown.end()) file.tab = open->first;
      job.files.push_back(std::move(file));
    }
  } else if (desk.active_tab &&
             std::any_of(desk.tabs.begin(), desk.tabs.end(), [&](const SearchDesk::Tab& t) { return t.id == *desk.active_tab; })) {
    job.files.push_back(SearchFile{desk.active_tab, {}});
  }
  orv::log_info(kFolderSearchLogTarget, "zivu: searches {} files", job.files.size());
  job.control = std::make_shared<SearchControl>(std::move(progress));
  running_ = job.control;
  return job;
}

bool SearchState::wants_search(const SearchDesk& desk) const {
  return menus::search_wants_refresh(folder_scope, menus::SearchKept{tab, folder_revision, query.empty()}, desk.active_tab,
                                     desk.folder_revision);
}

void SearchState::choose_scope(std::string_view value) { folder_scope = menus::scope_is_folder(value); }

bool SearchState::add(std::uint64_t of_generation, SearchOutcome more) {
  if (of_generation != generation) return false;
  if (shown_generation_ != generation) {
    // The first results of a search take the place of the last search's.
    hits.clear();
    missed.clear();
    shown_generation_ = generation;
  }
  std::size_t room = kSearchHitLimit - std::min(kSearchHitLimit, hits.size());
  if (more.hits.size() > room) more.hits.resize(room);
  hits.insert(hits.end(), std::make_move_iterator(more.hits.begin()), std::make_move_iterator(more.hits.end()));
  missed.insert(missed.end(), std::make_move_iterator(more.missed.begin()), std::make_move_iterator(more.missed.end()));
  return true;
}

bool SearchState::finish(std::uint64_t of_generation, SearchOutcome outcome) {
  if (of_generation != generation) return false;
  hits = std::move(outcome.hits);
  missed = std::move(outcome.missed);
  shown_generation_ = generation;
  running_.reset();
  return true;
}

void SearchState::cancel() {
  if (running_) running_->stop();
}

}  // namespace orv_zivu::features
