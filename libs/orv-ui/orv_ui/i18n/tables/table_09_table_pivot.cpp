/*
 * Packs the pivot table and chart texts of both languages at compile time and hands them out
 * through table_09 as views of static data.
 */
#include <orv_ui/i18n/tables/table.hpp>

namespace orv_ui::i18n::tables {
namespace {

// Placeholders go by name, not position: table.pivot.function_of turns its order round in Chinese,
// so Sum and Price give "Sum of Price" in one and the field first in the other.
constexpr Row kTablePivotRows[] = {
    {"table.pivot.make", "Pivot Table…", "数据透视表…"},
    {"table.pivot.refresh", "Refresh Pivot Table", "刷新数据透视表"},
    {"table.pivot.title", "Pivot Table", "数据透视表"},
    {"table.pivot.source", "Source range", "源区域"},
    {"table.pivot.unused", "Fields", "字段"},
    {"table.pivot.rows", "Rows", "行"},
    {"table.pivot.columns", "Columns", "列"},
    {"table.pivot.pages", "Filters", "筛选"},
    {"table.pivot.data", "Values", "值"},
    {"table.pivot.sum", "Sum", "求和"},
    {"table.pivot.count", "Count", "计数"},
    {"table.pivot.average", "Average", "平均值"},
    {"table.pivot.max", "Max", "最大值"},
    {"table.pivot.min", "Min", "最小值"},
    {"table.pivot.other", "Other", "其他"},
    {"table.pivot.function_of", "{function} of {field}", "{field} 的{function}"},
    {"table.pivot.go", "Create", "创建"},
    {"table.pivot.apply", "Apply", "应用"},
    {"table.pivot.headers", "Every column of the source needs a header", "源区域的每一列都需要标题"},
    {"table.pivot.none", "Put the cursor in a pivot table first", "请先把光标放在数据透视表中"},
    {"table.chart.make", "Chart…", "图表…"},
    {"table.chart.range", "Data range", "数据区域"},
};

// The 22 rows cost 22 × 24 = 528 bytes of offsets besides the characters.
constexpr auto kTablePivotLists = pack<text_bytes(kTablePivotRows)>(kTablePivotRows);

}  // namespace

Lists table_09() { return kTablePivotLists.lists(); }

}  // namespace orv_ui::i18n::tables
