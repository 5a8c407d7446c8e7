// The operator filter and the area tree under a large list: what a filter rebuild costs per
// row (the list refreshes every row's visibility through the filter) and what refreshing
// the tree's states costs for a plant-sized tree.
//
//   build-rel/bench/filter_bench --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "client/core/alarm_list.h"
#include "client/core/area_tree.h"
#include "client/core/field_keys.h"
#include "client/core/list_row_source.h"
#include "client/core/operator_filter.h"

namespace {

using namespace alarmcore;

class Rows : public ListRowSource {
public:
    explicit Rows(int n) {
        for (int i = 0; i < n; ++i) tags.push_back("L" + std::to_string(i % 8) + ".AREA" + std::to_string(i % 97) + "_TAG" + std::to_string(i));
    }
    RowFacts Facts(int32_t p) override {
        RowFacts f;
        f.handle = p;
        f.state = 1;
        f.tag = tags[static_cast<size_t>(p - 1)];
        return f;
    }
    std::string FieldText(int32_t p, int key) override { return key == Field_Tag ? tags[static_cast<size_t>(p - 1)] : "x"; }
    std::vector<std::string> tags;
};

// Every row's visibility again, as a rebuild after a filter change does.
void BM_FilterRebuild(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Rows rows(n);
    OperatorFilter filter;
    filter.Set(true, Field_Tag + 1, "L3.AREA1*TAG, L5.AREA9");
    OperatorFilterSource source(rows, filter);
    AlarmList list;
    for (int i = 1; i <= n; ++i) list.AppendRow(i, i);
    for (auto _ : state) {
        for (int32_t r = 0; r < n; ++r) RefreshListRow(list, source, r, false);
        benchmark::DoNotOptimize(list.VisibleCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FilterRebuild)->Arg(100000)->Unit(benchmark::kMillisecond);

// A tree of 8 lines × 25 areas × 10 rooms (2 008 nodes), refreshed and rolled up.
void BM_TreeRefresh(benchmark::State& state) {
    std::vector<std::string> lines;
    for (int l = 0; l < 8; ++l) {
        lines.push_back("L" + std::to_string(l) + ".=Line " + std::to_string(l));
        for (int a = 0; a < 25; ++a) {
            const std::string area = "L" + std::to_string(l) + ".A" + std::to_string(100 + a);
            lines.push_back(area + "=Area " + std::to_string(a));
            for (int r = 0; r < 10; ++r) lines.push_back(area + "R" + std::to_string(r) + "=Room " + std::to_string(r));
        }
    }
    AreaTree tree;
    tree.Build(lines);
    std::vector<cTreeViewLink*> links = tree.Links();
    for (size_t i = 0; i < links.size(); i += 7) links[i]->IncreaseAlarmState(1 + static_cast<int>(i % 4));
    for (auto _ : state) {
        tree.Refresh();
        benchmark::DoNotOptimize(tree.Nodes().front().state);
    }
    state.counters["nodes"] = static_cast<double>(tree.Nodes().size());
}
BENCHMARK(BM_TreeRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
