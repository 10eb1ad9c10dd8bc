/*
 * Contains the texts for running a slide show, exporting or printing slides and checking a
 * presentation. As in the other tables, rows pairing a key with two texts are packed by the
 * compiler and reach callers through one function, here table_13, as a character block and a list
 * of offsets. Row order is the order of both language lists, so inserting a row moves the later
 * indexes in both alike.
 */
#include <orv_ui/i18n/tables/table.hpp>

namespace orv_ui::i18n::tables {
namespace {

// show.output.pictures_done.one has the number written into its text and needs only folder, where
// the plural row needs n as well: 3 gives "Exported 3 pictures to" and the folder. Keys follow the
// place of use rather than the English wording, because "Slide Show" is "放映" under menu.play but
// "幻灯片放映" under show.play.title. show.play.screen takes three arguments, so 2, 1920 and 1080 read
// "Screen 2 (1920 × 1080)".
constexpr Row kShowPlayRows[] = {
    {"menu.play", "Slide Show", "放映"},
    {"show.play.from_start", "Play from Start", "从头开始放映"},
    {"show.play.from_here", "Play from Current Slide", "从当前幻灯片开始放映"},
    {"show.play.title", "Slide Show", "幻灯片放映"},
    {"show.play.audience", "Audience screen", "观众屏幕"},
    {"show.play.presenter", "Presenter view", "演讲者视图"},
    {"show.play.screen", "Screen {number} ({width} × {height})", "屏幕 {number}（{width} × {height}）"},
    {"show.play.start", "Start", "开始"},
    {"show.play.none", "Every slide is hidden; show one to play", "所有幻灯片都已隐藏；请先显示一张再放映"},
    {"show.play.busy", "A slide show is running already", "已有幻灯片正在放映"},
    {"show.play.gone", "The screen is gone; the show continues on this one", "该屏幕已断开，放映在当前屏幕上继续"},
    {"show.play.back", "Previous", "上一张"},
    {"show.play.next", "Next", "下一张"},
    {"show.play.place", "Slide {number} of {count}", "第 {number} 张，共 {count} 张"},
    {"show.play.going", "Elapsed {time}", "已用时间 {time}"},
    {"show.play.ended", "End of slide show. Click to leave.", "放映结束。单击退出。"},
    {"show.play.black", "Black Screen", "黑屏"},
    {"show.play.laser", "Laser Pointer", "激光笔"},
    {"show.play.end", "End Show", "结束放映"},
    {"show.output.export_title", "Export", "导出"},
    {"show.output.print_title", "Print", "打印"},
    {"show.output.export", "Export", "导出"},
    {"show.output.print", "Print", "打印"},
    {"show.output.what", "Export as", "导出为"},
    {"show.output.which", "Slides", "幻灯片"},
    {"show.output.pdf", "PDF", "PDF"},
    {"show.output.slides", "Slides", "幻灯片"},
    {"show.output.pictures", "Pictures (PNG)", "图片（PNG）"},
    {"show.output.handouts", "Handouts", "讲义"},
    {"show.output.all", "All", "全部"},
    {"show.output.current", "Current slide", "当前幻灯片"},
    {"show.output.range", "Slides", "幻灯片范围"},
    {"show.output.from", "From", "从"},
    {"show.output.to", "To", "到"},
    {"show.output.per", "Slides per page", "每页幻灯片数"},
    {"show.output.open", "Open", "打开"},
    {"show.output.taken", "{name} exists already; choose another name", "{name} 已存在，请另选一个名称"},
    {"show.output.done", "Exported {name}", "已导出 {name}"},
    {"show.output.pictures_done", "Exported {n} pictures to {folder}", "已将 {n} 张图片导出到 {folder}"},
    {"show.output.pictures_done.one", "Exported 1 picture to {folder}", "已将 1 张图片导出到 {folder}"},
    {"show.output.failed", "The export failed: {error}", "导出失败：{error}"},
    {"show.check.menu", "Check Presentation", "检查演示文稿"},
    {"show.check.title", "Presentation Check", "演示文稿检查"},
    {"show.check.clear", "Nothing to report", "没有需要报告的问题"},
    {"show.check.font", "Font {name} is not installed", "未安装字体 {name}"},
    {"show.check.media", "Media file {name} is missing", "媒体文件 {name} 不存在"},
    {"show.check.link", "Link to {target}", "指向 {target} 的链接"},
    {"show.check.link_missing", "The linked file {target} is missing", "链接的文件 {target} 不存在"},
    {"show.check.object", "An object that Orv cannot show", "Orv 无法显示的对象"},
    {"show.check.slide", "Slide {number}", "幻灯片 {number}"},
    {"show.check.master", "Master {name}", "母版 {name}"},
    {"show.check.nowhere", "Not on any slide", "不在任何幻灯片上"},
    {"show.check.unnamed", "Unnamed", "未命名"},
};

// Repeated texts are not merged: show.output.pdf stores PDF twice, 3 bytes for each language.
// text_bytes counts the same way, so the array is filled exactly to its last byte.
constexpr auto kShowPlayLists = pack<text_bytes(kShowPlayRows)>(kShowPlayRows);

}  // namespace

// The characters and offsets behind these views are constants, shared by all callers and never
// freed.
Lists table_13() { return kShowPlayLists.lists(); }

}  // namespace orv_ui::i18n::tables
