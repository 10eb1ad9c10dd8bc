/*
 * Carries the presentation texts for slide transitions, animations and media playback in both
 * languages. The readable rows are flattened at compile time into one run of bytes plus an offset
 * record per row, and table_12 gives out views of the result. Offsets count from the start of this
 * table's own bytes, so edits here do not shift those of another table.
 */
#include <orv_ui/i18n/tables/table.hpp>

namespace orv_ui::i18n::tables {
namespace {

// Hyphens inside keys such as show.transition.push-left are ordinary characters that pack stores
// unchanged, so a caller has to spell them the same way. The unit belongs to the text, not the
// argument: show.motion.time with 5 reads "After 5 s" or "5 秒后". show.media.failed needs both name
// and error, while show.media.missing needs name alone.
constexpr Row kShowMotionRows[] = {
    {"show.motion.transition", "Transition", "切换效果"},
    {"show.motion.effects", "Animations", "动画"},
    {"show.motion.duration", "Duration", "持续时间"},
    {"show.motion.delay", "Delay", "延迟"},
    {"show.motion.start", "Start", "开始"},
    {"show.motion.auto", "Advance automatically", "自动换片"},
    {"show.motion.time", "After {seconds} s", "{seconds} 秒后"},
    {"show.motion.all", "Apply to All Slides", "应用到所有幻灯片"},
    {"show.motion.preview_transition", "Preview Transition", "预览切换效果"},
    {"show.motion.preview_effects", "Preview Animations", "预览动画"},
    {"show.motion.add", "Add Animation", "添加动画"},
    {"show.motion.up", "Move Earlier", "提前"},
    {"show.motion.down", "Move Later", "推后"},
    {"show.motion.remove", "Remove", "删除"},
    {"show.transition.none", "None", "无"},
    {"show.transition.other", "Other", "其他"},
    {"show.transition.fade-smoothly", "Fade Smoothly", "平滑淡出"},
    {"show.transition.fade-through-black", "Fade Through Black", "经黑色淡出"},
    {"show.transition.push-left", "Push Left", "向左推进"},
    {"show.transition.push-up", "Push Up", "向上推进"},
    {"show.transition.cover-left", "Cover Left", "向左覆盖"},
    {"show.transition.uncover-left", "Uncover Left", "向左揭开"},
    {"show.transition.wipe-right", "Wipe Right", "向右擦除"},
    {"show.transition.split-vertical-out", "Split Vertical Out", "垂直向外分割"},
    {"show.transition.dissolve", "Dissolve", "溶解"},
    {"show.effect.entrance-appear", "Appear", "出现"},
    {"show.effect.entrance-fade-in", "Fade In", "淡入"},
    {"show.effect.entrance-fly-in", "Fly In", "飞入"},
    {"show.effect.entrance-wipe", "Wipe In", "擦除进入"},
    {"show.effect.entrance-zoom", "Zoom In", "缩放进入"},
    {"show.effect.entrance-float", "Float In", "浮入"},
    {"show.effect.emphasis-grow-and-shrink", "Grow and Shrink", "放大/缩小"},
    {"show.effect.emphasis-blink", "Blink", "闪烁"},
    {"show.effect.exit-disappear", "Disappear", "消失"},
    {"show.effect.exit-fade-out", "Fade Out", "淡出"},
    {"show.effect.exit-fly-out", "Fly Out", "飞出"},
    {"show.effect.exit-wipe", "Wipe Out", "擦除退出"},
    {"show.effect.exit-zoom", "Zoom Out", "缩放退出"},
    {"show.effect.exit-float", "Float Out", "浮出"},
    {"show.effect.start.click", "On Click", "单击时"},
    {"show.effect.start.with", "With Previous", "与上一动画同时"},
    {"show.effect.start.after", "After Previous", "上一动画之后"},
    {"show.media.group", "Media", "媒体"},
    {"show.media.file", "File", "文件"},
    {"show.media.play", "Play", "播放"},
    {"show.media.pause", "Pause", "暂停"},
    {"show.media.missing", "The media file {name} is missing", "媒体文件 {name} 不存在"},
    {"show.media.failed", "{name} did not play: {error}", "{name} 没能播放：{error}"},
    {"show.media.refused", "Orv plays only audio and video files kept with the presentation", "Orv 只播放随演示文稿保存的音频和视频文件"},
};

// The first row takes 22 + 10 + 12 = 44 bytes, so show.motion.effects has its key at 44, its
// English text at 63 and its Chinese text at 73, and the third row starts at 79.
constexpr auto kShowMotionLists = pack<text_bytes(kShowMotionRows)>(kShowMotionRows);

}  // namespace

// Returns by value, but what it returns only views kShowMotionLists.
Lists table_12() { return kShowMotionLists.lists(); }

}  // namespace orv_ui::i18n::tables
