/*
 * Provides the spreadsheet texts for calculation, defined names, tracing arrows and formula
 * errors. The rows are the single source for both languages: pack copies them into one character
 * block at compile time and records where each key and text begins. table_07 exposes that block
 * with its offsets, and a reader cuts each text out by offset and size, as no terminator separates
 * neighbours.
 */
#include <orv_ui/i18n/tables/table.hpp>

namespace orv_ui::i18n::tables {
namespace {

constexpr Row kTableFormulaRows[] = {
    {"menu.formula", "Formula", "公式"},
    {"table.calc.auto", "Calculate Automatically", "自动计算"},
    {"table.calc.now", "Recalculate", "重新计算"},
    {"table.calc.all", "Recalculate Everything", "全部重新计算"},
    {"table.calc.manual", "Calculation is manual; recalculate to update the results", "当前为手动计算，请重新计算以更新结果"},
    {"table.names.define", "Define Name…", "定义名称…"},
    {"table.names.manage", "Manage Names…", "管理名称…"},
    {"table.names.define_title", "Define Name", "定义名称"},
    {"table.names.manage_title", "Manage Names", "管理名称"},
    {"table.names.name", "Name", "名称"},
    {"table.names.refers", "Refers to", "引用位置"},
    {"table.names.scope", "Scope", "范围"},
    {"table.names.workbook", "Workbook", "工作簿"},
    {"table.names.go_define", "Define", "定义"},
    {"table.names.apply", "Apply", "应用"},
    {"table.names.goto", "Go To", "转到"},
    {"table.names.remove", "Remove", "移除"},
    {"table.names.entry", "{name} refers to {range}", "{name} 引用 {range}"},
    {"table.names.entry_broken", "{name} refers to something that is gone", "{name} 引用的内容已不存在"},
    {"table.names.none", "No names defined", "没有已定义的名称"},
    {"table.names.unresolved", "{name} does not refer to a range", "{name} 没有引用任何区域"},
    {"table.names.taken", "A name {name} exists already in this scope", "此范围内已有名称 {name}"},
    {"table.names.address", "A name cannot look like a cell address", "名称不能与单元格地址相同"},
    {"table.names.characters", "A name begins with a letter or an underscore and holds letters, digits, periods and underscores", "名称须以字母或下划线开头，只能包含字母、数字、句点和下划线"},
    {"table.trace.error", "Trace Error", "追踪错误"},
    {"table.trace.precedents", "Trace Precedents", "追踪引用单元格"},
    {"table.trace.dependents", "Trace Dependents", "追踪从属单元格"},
    {"table.trace.clear", "Remove Arrows", "移除箭头"},
    {"table.error.div_zero", "Division by zero", "除数为零"},
    {"table.error.no_value", "Wrong type of value", "值的类型错误"},
    {"table.error.no_ref", "The reference is not valid", "引用无效"},
    {"table.error.no_name", "Unknown name", "未知名称"},
    {"table.error.number", "The number is out of range", "数值超出范围"},
    {"table.error.not_available", "No value is available", "没有可用的值"},
    {"table.error.no_addin", "Unknown function", "未知函数"},
    {"table.error.no_macro", "Macros are not run", "不运行宏"},
    {"table.error.syntax", "The formula cannot be read", "无法解析公式"},
    {"table.error.no_code", "No result", "没有结果"},
    {"table.error.argument", "An argument is missing or wrong", "参数缺失或有误"},
    {"table.error.parameters", "Too many or too few arguments", "参数过多或过少"},
    {"table.error.character", "The formula holds a character that does not belong", "公式中含有无效字符"},
    {"table.error.brackets", "The brackets do not match", "括号不匹配"},
    {"table.error.operator", "An operator is missing", "缺少运算符"},
    {"table.error.variable", "A value is missing", "缺少值"},
    {"table.error.formula_overflow", "The formula is too long", "公式太长"},
    {"table.error.string_overflow", "The text is too long", "文本太长"},
    {"table.error.internal_overflow", "The calculation ran out of room", "计算超出容量"},
    {"table.error.array_size", "The arrays differ in size", "数组大小不一致"},
    {"table.error.circular", "The formula refers to its own cell", "公式引用了自身所在的单元格"},
    {"table.error.converge", "The calculation does not settle on a result", "计算无法收敛到结果"},
    {"table.error.nested_array", "Arrays cannot be nested", "数组不能嵌套"},
    {"table.error.array_content", "The array holds something other than values", "数组中含有非值内容"},
    {"table.error.external", "Links to other files are not followed", "不跟踪指向其他文件的链接"},
};

// The first row fills 12 + 7 + 6 = 25 bytes, so the key table.calc.auto sits at 25 with size 15,
// its English text at 40 with size 23 and its Chinese text at 63 with size 12. The sizes count
// UTF-8 bytes, three for each of these Chinese characters, not characters on screen.
constexpr auto kTableFormulaLists = pack<text_bytes(kTableFormulaRows)>(kTableFormulaRows);

}  // namespace

// Both views refer to the static kTableFormulaLists and own nothing.
Lists table_07() { return kTableFormulaLists.lists(); }

}  // namespace orv_ui::i18n::tables
