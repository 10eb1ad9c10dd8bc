/*
 * Supplies the document texts for contents, notes, bookmarks, links, cross-references, captions,
 * formulas, comments and tracked changes. Each row becomes three stretches of one character block
 * at compile time, and table_04 returns views of the block and its offsets. Nothing is built at
 * run time here, so a call costs no more than making the two views.
 */
#include <orv_ui/i18n/tables/table.hpp>

namespace orv_ui::i18n::tables {
namespace {

constexpr Row kDocReviewRows[] = {
    {"menu.review", "Review", "审阅"},
    {"doc.insert.contents", "Table of Contents", "目录"},
    {"doc.insert.update_contents", "Update Table of Contents", "更新目录"},
    {"doc.contents.title", "Contents", "目录"},
    {"doc.insert.footnote", "Footnote", "脚注"},
    {"doc.insert.endnote", "Endnote", "尾注"},
    {"doc.insert.bookmark", "Bookmark…", "书签…"},
    {"doc.insert.link", "Link…", "链接…"},
    {"doc.insert.reference", "Cross-Reference…", "交叉引用…"},
    {"doc.insert.caption", "Caption…", "题注…"},
    {"doc.insert.formula", "Formula…", "公式…"},
    {"doc.insert.comment", "Comment…", "批注…"},
    {"doc.bookmark.title", "Insert Bookmark", "插入书签"},
    {"doc.bookmark.name", "Bookmark name", "书签名称"},
    {"doc.bookmark.empty", "Enter a bookmark name", "请输入书签名称"},
    {"doc.bookmark.taken", "A bookmark named {name} exists already", "已有名为 {name} 的书签"},
    {"doc.link.title", "Insert Link", "插入链接"},
    {"doc.link.text", "Text to show", "显示的文本"},
    {"doc.link.url", "Address", "地址"},
    {"doc.reference.title", "Insert Cross-Reference", "插入交叉引用"},
    {"doc.reference.target", "Refer to", "引用对象"},
    {"doc.reference.show", "Show", "显示"},
    {"doc.reference.text", "Its text", "其文本"},
    {"doc.reference.page", "Its page number", "其页码"},
    {"doc.reference.chapter", "Its chapter number", "其章节编号"},
    {"doc.reference.direction", "Above or below", "上方或下方"},
    {"doc.reference.none", "Nothing to refer to yet: add a heading, bookmark or caption first", "还没有可引用的对象：请先添加标题、书签或题注"},
    {"doc.caption.title", "Insert Caption", "插入题注"},
    {"doc.caption.text", "Caption", "题注"},
    {"doc.caption.empty", "Enter a caption", "请输入题注"},
    {"doc.caption.none", "Select a table or an image to caption", "请选择要添加题注的表格或图片"},
    {"doc.formula.title", "Insert Formula", "插入公式"},
    {"doc.formula.edit", "Edit Formula", "编辑公式"},
    {"doc.formula.text", "Formula", "公式"},
    {"doc.formula.empty", "Enter a formula", "请输入公式"},
    {"doc.formula.apply", "Apply", "应用"},
    {"doc.comment.title", "New Comment", "新建批注"},
    {"doc.comment.text", "Comment", "批注"},
    {"doc.comment.empty", "Enter a comment", "请输入批注"},
    {"doc.review.track", "Track Changes", "修订"},
    {"doc.review.accept_all", "Accept All Changes", "接受所有修订"},
    {"doc.review.reject_all", "Reject All Changes", "拒绝所有修订"},
    {"doc.review.panel", "Review Panel", "审阅窗格"},
    {"doc.review.unread", "{count} new", "{count} 条新内容"},
    {"doc.review.comments", "Comments", "批注"},
    {"doc.review.changes", "Changes", "修订"},
    {"doc.review.accept", "Accept", "接受"},
    {"doc.review.reject", "Reject", "拒绝"},
    {"doc.review.none", "No comments or tracked changes", "没有批注或修订"},
};

// text_bytes runs first because Bytes sizes the character array and must be a constant, which is
// also why the rows are constexpr. pack deduces the row count itself, so adding or rewording a row
// needs no number changed by hand.
constexpr auto kDocReviewLists = pack<text_bytes(kDocReviewRows)>(kDocReviewRows);

}  // namespace

// Points into kDocReviewLists, which lives as long as the program, so callers may keep the views.
Lists table_04() { return kDocReviewLists.lists(); }

}  // namespace orv_ui::i18n::tables
