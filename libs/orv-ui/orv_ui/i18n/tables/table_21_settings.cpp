/*
 * Keeps the wording of the settings window: appearance, updates, language, motion, documents, Git,
 * storage and diagnostics. Compile-time packing turns the rows into one character block with
 * offsets, and table_21 returns views of both. Several rows are whole sentences that describe what
 * the application does, so they have to follow that behaviour when it changes.
 */
#include <orv_ui/i18n/tables/table.hpp>

namespace orv_ui::i18n::tables {
namespace {

// settings.updates.hint quotes the menu label stored as menu.app.updates in table_01, so renaming
// that item means editing this row in both languages too. settings.git.bad names the lowest
// accepted Git version and settings.autosave.hint lists the files that are not saved
// automatically; neither takes these facts from an argument. settings.storage.size adds KB itself,
// so 12 reads "12 KB", whereas settings.diagnostics.size adds no unit and its size argument has to
// bring one.
constexpr Row kSettingsRows[] = {
    {"menu.app.settings", "Settings…", "设置…"},
    {"settings.title", "Settings", "设置"},
    {"settings.general", "General", "常规"},
    {"settings.appearance", "Appearance", "外观"},
    {"settings.appearance.system", "System", "跟随系统"},
    {"settings.appearance.light", "Light", "浅色"},
    {"settings.appearance.dark", "Dark", "深色"},
    {"settings.omarchy", "Follow Omarchy", "跟随 Omarchy"},
    {"settings.updates", "Check for updates at launch", "启动时检查更新"},
    {"settings.updates.hint", "Off, Orv asks its release server for a newer version only when you choose Check for Updates.", "关闭时，只有在你选择“检查更新”时，Orv 才会向发布服务器查询新版本。"},
    {"settings.language", "Language", "语言"},
    {"settings.language.system", "System", "跟随系统"},
    {"settings.language.next", "Applies the next time each app starts", "各应用下次启动时生效"},
    {"settings.motion", "Motion", "动画"},
    {"settings.motion.system", "System", "跟随系统"},
    {"settings.motion.reduce", "Reduced", "减弱"},
    {"settings.motion.full", "Full", "完整"},
    {"settings.documents", "Documents", "文档"},
    {"settings.author", "Author name", "作者姓名"},
    {"settings.author.hint", "Signs new comments and tracked changes", "用于署名新批注和修订"},
    {"settings.autosave", "Save automatically", "自动保存"},
    {"settings.autosave.hint", "Files in this app's own formats save a few seconds after you stop typing. Signed files, files with macros, older formats, and files changed elsewhere still wait for you.", "本应用自有格式的文件会在你停止输入几秒后自动保存。已签名的文件、含宏的文件、旧格式的文件以及在别处更改过的文件仍需你手动保存。"},
    {"settings.git", "Git", "Git"},
    {"settings.git.path", "Git program", "Git 程序"},
    {"settings.git.hint", "Empty uses the Git that comes with OrvTree", "留空则使用 OrvTree 自带的 Git"},
    {"settings.git.bad", "{path} is not Git 2.40 or later: {error}", "{path} 不是 Git 2.40 或更高版本：{error}"},
    {"settings.storage", "Storage", "存储"},
    {"settings.storage.log", "This app's log", "本应用的日志"},
    {"settings.storage.recovery", "Recovery copies", "恢复副本"},
    {"settings.storage.clear", "Clear", "清除"},
    {"settings.storage.clear_later", "Clear at next start", "下次启动时清除"},
    {"settings.storage.next_start", "Clears at next start", "将在下次启动时清除"},
    {"settings.storage.keep", "Recovery points per document", "每个文档的恢复点数量"},
    {"settings.storage.space", "Recovery space per document (MB)", "每个文档的恢复空间（MB）"},
    {"settings.storage.failed", "Not done: {error}", "未完成：{error}"},
    {"settings.storage.size", "{size} KB", "{size} KB"},
    {"settings.storage.delete", "Delete", "删除"},
    {"settings.storage.ask_title", "Clear {what}?", "清除{what}？"},
    {"settings.storage.ask_now", "{what} is deleted now. This cannot be undone.", "{what}将立即删除。此操作无法撤销。"},
    {"settings.storage.ask_later", "{what} is deleted the next time this app starts, before anything opens. This cannot be undone.", "{what}将在本应用下次启动时、打开任何内容之前删除。此操作无法撤销。"},
    {"settings.diagnostics", "Diagnostics", "诊断"},
    {"settings.diagnostics.included", "Included", "包含的内容"},
    {"settings.diagnostics.none", "Nothing to export yet", "还没有可导出的内容"},
    {"settings.diagnostics.crash", "Crash report {name}", "崩溃报告 {name}"},
    {"settings.diagnostics.log", "This app's log", "本应用的日志"},
    {"settings.diagnostics.size", "{name} · {size}", "{name} · {size}"},
    {"settings.diagnostics.redact", "Remove paths and personal names", "移除路径和个人姓名"},
    {"settings.diagnostics.export", "Export…", "导出…"},
    {"settings.diagnostics.saved", "Saved to {path}", "已保存到 {path}"},
    {"settings.diagnostics.failed", "Not exported: {error}", "未导出：{error}"},
    {"settings.unreadable", "The settings file cannot be read, so changes are not saved: {error}", "无法读取设置文件，因此更改不会被保存：{error}"},
    {"settings.unsaved", "The last change was not saved: {error}", "上一次更改没有保存：{error}"},
    {"settings.app_unreadable", "This app's settings cannot be read, so defaults are in use: {error}", "无法读取本应用的设置，因此正在使用默认设置：{error}"},
};

// The first row takes 17 + 11 + 9 = 37 bytes, the ellipsis counting three in each text, so
// settings.title starts at 37. A character total that was too small would make pack write past the
// array, which the compiler rejects in a constant expression.
constexpr auto kSettingsLists = pack<text_bytes(kSettingsRows)>(kSettingsRows);

}  // namespace

// Valid for the whole run, since kSettingsLists is static and constant.
Lists table_21() { return kSettingsLists.lists(); }

}  // namespace orv_ui::i18n::tables
