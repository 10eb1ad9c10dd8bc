/*
 * Holds the component library's own texts as one table of rows, each a key with its English and
 * Chinese wording, and answers lookups by locale tag and key. At compile time the table is split
 * into two arrays of Entry, one per language, which the two span functions hand out as they are.
 * `builtin_text` picks one of the arrays and scans it from the front. `tr` turns to it when the
 * application's catalogue has no text for a key and fills the placeholders afterwards, so texts
 * leave here with their braces still in place.
 */
#include <orv_tavu_component/i18n/builtin.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

#include <array>

namespace orv_tavu_component::i18n {
namespace {

// Both wordings sit beside one key, so the two languages share one key set, which
// `I18n::with_catalog` demands of the catalogues it holds. A row written without its third text
// would still compile and give an empty view.
struct Row {
  // Must be unique: `find` stops at the first match, so a second row with the same key would never
  // be reached, and `with_catalog` stops the program on a repeated key when a table is passed to
  // it.
  std::string_view key;
  // Serves tags other than zh-CN too: a de-DE user reads this text unless the application's
  // catalogue supplies the key.
  std::string_view english;
  // Placeholders may change order or be dropped, as a spare argument is ignored, but a name the
  // caller does not pass makes `fill_placeholders` fail and `tr` stop the program.
  std::string_view chinese;
};

// Row order carries no meaning, since lookups compare keys. Keys ending in .one and .other stay
// separate rows even where Chinese has a single wording, because each key needs a text in both
// columns: time.hour.one and time.hour.other both hold "{n} 小时".
constexpr Row kRows[] = {
    {"palette.command.placeholder", "Type a command", "输入命令"},
    {"palette.command.empty", "No matching commands", "没有匹配的命令"},
    {"palette.recent", "Recent", "最近使用"},
    {"palette.open.placeholder", "Go to file", "转到文件"},
    {"palette.open.idle", "Type part of a file name", "输入文件名的一部分"},
    {"palette.open.empty", "No matching files", "没有匹配的文件"},
    {"palette.switch.placeholder", "Switch to", "切换到"},
    {"palette.switch.empty", "Nothing open by that name", "没有打开这个名称的项目"},
    {"palette.search.placeholder", "Search everything", "搜索全部"},
    {"palette.search.idle", "Type to search", "输入内容开始搜索"},
    {"palette.search.empty", "Nothing found for “{query}”", "没有找到“{query}”"},
    {"palette.symbol.placeholder", "Go to a symbol", "转到符号"},
    {"palette.symbol.empty", "No matching symbols", "没有匹配的符号"},
    {"palette.project.placeholder", "Switch to a project", "切换到项目"},
    {"palette.project.empty", "No matching projects", "没有匹配的项目"},
    {"palette.project.pin", "Pin", "固定"},
    {"palette.project.unpin", "Unpin", "取消固定"},
    {"palette.project.remove", "Remove from recent", "从最近使用中移除"},
    {"palette.branch.placeholder", "Switch to a branch, or name a new one", "切换到分支，或输入新分支的名称"},
    {"palette.branch.local", "Local", "本地"},
    {"palette.branch.remote", "Remote", "远程"},
    {"palette.branch.create", "Create branch “{query}”", "创建分支“{query}”"},
    {"palette.branch.empty", "No branch fits", "没有符合的分支"},
    {"palette.branch.switch", "Switch to it", "切换到该分支"},
    {"palette.branch.delete", "Delete", "删除"},
    {"palette.history.placeholder", "Search past commands", "搜索用过的命令"},
    {"palette.history.empty", "No past command fits", "没有符合的历史命令"},
    {"dialog.cancel", "Cancel", "取消"},
    {"dialog.close", "Close", "关闭"},
    {"state.unavailable", "Unavailable", "不可用"},
    {"templates.find", "Find a template", "查找模板"},
    {"templates.all", "All", "全部"},
    {"templates.list", "Templates", "模板"},
    {"templates.use", "Use template", "使用模板"},
    {"templates.none", "No template matches", "没有匹配的模板"},
    {"markdown.picture.web", "Not loaded from the web", "不从网络加载"},
    {"markdown.picture.folder", "No folder to find it in", "没有可供查找的文件夹"},
    {"comments.reply", "Reply", "回复"},
    {"update.title", "Software Update", "软件更新"},
    {"update.available", "Version {version} is available.", "版本 {version} 已可用。"},
    {"update.downloading", "Downloading {version}… {percent}%", "正在下载 {version}… {percent}%"},
    {"update.ready", "Version {version} is ready.", "版本 {version} 已就绪。"},
    {"update.download", "Download", "下载"},
    {"update.restart", "Restart to update", "重新启动以更新"},
    {"update.later", "Later", "稍后"},
    {"update.headline.available", "{name} {version} is available", "{name} {version} 已可用"},
    {"update.headline.ready", "{name} {version} is ready", "{name} {version} 已就绪"},
    {"update.current", "You have {current}.", "当前版本为 {current}。"},
    {"comments.resolve", "Resolve", "解决"},
    {"comments.reopen", "Reopen", "重新打开"},
    {"comments.open", "Open {n}", "未解决 {n}"},
    {"comments.resolved", "Resolved {n}", "已解决 {n}"},
    {"comments.none_open", "No open comments", "没有未解决的批注"},
    {"comments.none_resolved", "Nothing resolved yet", "还没有已解决的批注"},
    {"comments.none", "No comments", "没有批注"},
    {"comments.list", "Comments", "批注"},
    {"time.now", "just now", "刚刚"},
    {"time.ago", "{span} ago", "{span}前"},
    {"time.in", "in {span}", "{span}后"},
    {"time.minute.one", "{n} minute", "{n} 分钟"},
    {"time.minute.other", "{n} minutes", "{n} 分钟"},
    {"time.hour.one", "{n} hour", "{n} 小时"},
    {"time.hour.other", "{n} hours", "{n} 小时"},
    {"time.day.one", "{n} day", "{n} 天"},
    {"time.day.other", "{n} days", "{n} 天"},
    {"time.month.one", "{n} month", "{n} 个月"},
    {"time.month.other", "{n} months", "{n} 个月"},
    {"time.year.one", "{n} year", "{n} 年"},
    {"time.year.other", "{n} years", "{n} 年"},
    {"pagination.previous", "Previous page", "上一页"},
    {"pagination.next", "Next page", "下一页"},
    {"pagination.jump", "Go to", "转到"},
    {"signature.here", "Sign here", "在此签名"},
    {"signature.clear", "Clear", "清除"},
    {"git.changes.conflicted", "Conflicts", "冲突"},
    {"git.changes.staged", "Staged changes", "已暂存的更改"},
    {"git.changes.unstaged", "Changes", "更改"},
    {"git.changes.untracked", "Untracked", "未跟踪"},
    {"git.changes.ignored", "Ignored", "已忽略"},
    {"git.changes.open", "Open file", "打开文件"},
    {"git.changes.discard", "Discard changes", "放弃更改"},
    {"git.changes.stage", "Stage", "暂存"},
    {"git.changes.unstage", "Unstage", "取消暂存"},
    {"git.changes.stage_all", "Stage all", "全部暂存"},
    {"git.changes.unstage_all", "Unstage all", "全部取消暂存"},
    {"git.diff.unified", "Unified", "合并视图"},
    {"git.diff.split", "Split", "并排视图"},
    {"git.diff.unchanged.one", "{n} unchanged line", "{n} 行未更改"},
    {"git.diff.unchanged.other", "{n} unchanged lines", "{n} 行未更改"},
    {"git.commit.commit_to", "Commit to {branch}", "提交到 {branch}"},
    {"git.commit.amend_to", "Amend {branch}", "修补 {branch}"},
    {"git.commit.amend", "Amend last commit", "修补上次提交"},
    {"git.merge.conflict", "Conflict {n}", "冲突 {n}"},
    {"git.merge.took", "Conflict {n} took {side}", "冲突 {n} 采用了{side}"},
    {"git.merge.ours", "ours", "我方"},
    {"git.merge.theirs", "theirs", "对方"},
    {"git.merge.both", "both", "双方"},
    {"git.merge.take_ours", "Take ours", "采用我方"},
    {"git.merge.take_theirs", "Take theirs", "采用对方"},
    {"git.merge.take_both", "Take both", "采用双方"},
    {"git.merge.accept_current", "Accept current", "接受当前更改"},
    {"git.merge.accept_incoming", "Accept incoming", "接受传入更改"},
    {"git.merge.accept_both", "Accept both", "接受两者"},
    {"git.stash.apply", "Apply", "应用"},
    {"git.stash.pop", "Pop", "弹出"},
    {"git.stash.drop", "Drop", "丢弃"},
    {"git.stash.on", "{message} · on {branch}", "{message} · 位于 {branch}"},
    {"theme.light", "Light", "浅色"},
    {"theme.dark", "Dark", "深色"},
    {"theme.system", "System", "跟随系统"},
    {"select.placeholder", "Choose…", "请选择…"},
    {"input.clear", "Clear", "清除"},
    {"input.show_password", "Show password", "显示密码"},
    {"input.hide_password", "Hide password", "隐藏密码"},
    {"completion.empty", "No suggestions", "没有建议"},
    {"builder.remove", "Remove", "移除"},
    {"tabs.unpin", "Unpin", "取消固定"},
    {"find.none", "No results", "没有结果"},
    {"find.at", "{at} of {total}", "第 {at} 项，共 {total} 项"},
    {"find.found", "{total} found", "找到 {total} 项"},
    {"find.fold", "Toggle replace", "切换替换"},
    {"find.case", "Match case", "区分大小写"},
    {"find.word", "Whole word", "全字匹配"},
    {"find.regex", "Regular expression", "正则表达式"},
    {"find.previous", "Previous match", "上一个匹配项"},
    {"find.next", "Next match", "下一个匹配项"},
    {"find.replace", "Replace", "替换"},
    {"find.replace_all", "Replace all", "全部替换"},
    {"builder.add_rule", "Add rule", "添加规则"},
    {"builder.all", "Match all", "全部符合"},
    {"builder.any", "Match any", "任一符合"},
    {"builder.add_sort", "Add sort", "添加排序"},
    {"builder.up", "Ascending", "升序"},
    {"builder.down", "Descending", "降序"},
    {"builder.test.contains", "contains", "包含"},
    {"builder.test.equals", "is", "等于"},
    {"builder.test.not_equals", "is not", "不等于"},
    {"builder.test.above", "is above", "大于"},
    {"builder.test.below", "is below", "小于"},
    {"builder.test.empty", "is empty", "为空"},
    {"theme.size.reset", "Back to the default size", "恢复默认大小"},
    {"theme.size.sample", "The quick brown fox jumps over the lazy dog.", "敏捷的棕色狐狸跳过了那只懒狗。"},
};

// Taken from the table itself, so a new row lengthens both language arrays without another edit.
constexpr size_t kCount = std::size(kRows);

// Copies one language out of the rows. Field is a pointer to a Row member fixed at compile time,
// so the same loop serves both columns: for i = 0 the English one gets
// {"palette.command.placeholder", "Type a command"} and the Chinese one the same key with "输入命令".
template <std::string_view Row::*Field>
constexpr std::array<Entry, kCount> column() {
  std::array<Entry, kCount> out{};
  // Only views are copied; key and text go on pointing at the string literals, which last as long
  // as the program.
  for (size_t i = 0; i < kCount; ++i) out[i] = Entry{kRows[i].key, kRows[i].*Field};
  return out;
}

// Being constexpr, both arrays are complete before any start-up code runs, so a lookup made from a
// static initializer already finds them filled.
constexpr std::array<Entry, kCount> kEnglish = column<&Row::english>();
constexpr std::array<Entry, kCount> kChinese = column<&Row::chinese>();

// A linear search, as the rows are in no key order; a miss costs a pass over the whole table and
// returns null.
const Entry* find(std::span<const Entry> table, std::string_view key) {
  // By reference, because the address of `e` is returned: a copy would leave the caller with a
  // pointer to a dead local.
  for (const Entry& e : table) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

}  // namespace

// Entries come in row order, unsorted; `Texts` sorts its own list when a table is given to
// `with_catalog`. Their static storage meets the holder's rule that the texts outlive it.
std::span<const Entry> builtin_english() { return kEnglish; }
std::span<const Entry> builtin_chinese() { return kChinese; }

// The returned view points at a literal, so it stays valid for the whole run.
std::string_view builtin_text(std::string_view tag, std::string_view key) {
  // The whole tag is compared, case included: "zh" or "zh-cn" gets English.
  std::span<const Entry> chosen = tag == "zh-CN" ? builtin_chinese() : builtin_english();
  // The test is for the entry, not its text, so an empty wording would be returned as it stands
  // rather than replaced.
  if (const Entry* e = find(chosen, key)) return e->text;
  if (const Entry* e = find(builtin_english(), key)) return e->text;
  // No value is returned after this call, so it relies on `stop` not coming back.
  orv::stop(fmt::format("no builtin message {}", key));
}

}  // namespace orv_tavu_component::i18n
