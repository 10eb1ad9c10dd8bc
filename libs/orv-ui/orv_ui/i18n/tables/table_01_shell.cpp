/*
 * Holds the English and Chinese texts for application menus, updates, file commands and the
 * gallery. The rows are written as string views, packed at compile time into one block of
 * characters with offsets, and handed out by table_01 as views of that block. One PackedRow
 * carries the key and both texts, so the two languages keep the same order.
 */
#include <orv_ui/i18n/tables/table.hpp>

namespace orv_ui::i18n::tables {
namespace {

// Placeholder names have to agree between a row's two texts and with the arguments given to text,
// since a missing argument stops the program: gallery.rename.failed needs title and error in
// either language.
constexpr Row kShellRows[] = {
    {"menu.app.quit", "Quit {app}", "退出 {app}"},
    {"updates.failed", "The update did not finish: {error}", "更新没有完成：{error}"},
    {"updates.latest", "{app} {version} is the latest version.", "{app} {version} 已是最新版本。"},
    {"menu.app.updates", "Check for Updates…", "检查更新…"},
    {"menu.app.switch", "Open Orv App", "打开 Orv 应用"},
    {"toast.open", "Open", "打开"},
    {"toast.open_failed", "The file did not open: {error}", "文件没能打开：{error}"},
    {"menu.app.switch_failed", "{app} did not open: {error}", "{app} 没能打开：{error}"},
    {"menu.file", "File", "文件"},
    {"menu.insert", "Insert", "插入"},
    {"command.file.new", "New", "新建"},
    {"command.file.open", "Open…", "打开…"},
    {"command.file.save", "Save", "保存"},
    {"command.file.save_as", "Save As…", "另存为…"},
    {"command.file.rename", "Rename…", "重命名…"},
    {"command.file.export", "Export…", "导出…"},
    {"command.file.print", "Print…", "打印…"},
    {"command.blocked.no_document", "No open document", "没有打开的文档"},
    {"palette.group.file", "File", "文件"},
    {"gallery.ready", "Ready", "就绪"},
    {"gallery.nav", "Navigation", "导航"},
    {"gallery.inbox", "Inbox", "收件箱"},
    {"gallery.archive", "Archive", "归档"},
    {"gallery.props", "Properties", "属性"},
    {"gallery.content", "Content", "内容"},
    {"gallery.mixed", "Mixed", "混合"},
    {"gallery.content_of", "Content of {title}", "{title} 的内容"},
    {"gallery.rename", "Rename…", "重命名…"},
    {"gallery.delete", "Delete…", "删除…"},
    {"gallery.group.selection", "Selection", "所选内容"},
    {"gallery.row.format", "Format", "格式"},
    {"gallery.row.pages", "Pages", "页面"},
    {"gallery.empty.pages", "No pages yet", "还没有页面"},
    {"gallery.task.done", "Export finished", "导出已完成"},
    {"gallery.task.cancelled", "Export cancelled", "导出已取消"},
    {"gallery.task.progress", "Export {state} · Cancel", "导出 {state} · 取消"},
    {"gallery.task.retry", "Retry", "重试"},
    {"gallery.error.disk_full", "The disk is full; free some space and retry", "磁盘已满，请腾出空间后重试"},
    {"gallery.rename.title", "Rename {title}", "重命名 {title}"},
    {"gallery.rename.submit", "Rename", "重命名"},
    {"gallery.rename.empty", "Enter a name", "请输入名称"},
    {"gallery.rename.placeholder", "Name", "名称"},
    {"gallery.rename.failed", "{title} was not renamed: {error}", "{title} 没能重命名：{error}"},
    {"gallery.delete.title", "Delete {title}?", "删除 {title}？"},
    {"gallery.delete.message", "{title} and its items are gone for good.", "{title} 及其中的项目将被永久删除。"},
    {"gallery.delete.confirm", "Delete", "删除"},
};

// The first row takes 13, 10 and 12 bytes in UTF-8, so its key starts at 0, its English text at
// 13, its Chinese text at 23, and the next row's key at 35.
constexpr auto kShellLists = pack<text_bytes(kShellRows)>(kShellRows);

}  // namespace

// The views stay valid for the whole run because kShellLists has static storage.
Lists table_01() { return kShellLists.lists(); }

}  // namespace orv_ui::i18n::tables
