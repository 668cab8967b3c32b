// The editor with many rows: validation of all rows (shortcuts, layouts), and a refresh of the real widgets after
// one edit.
#include "editor/ConfigEditorModel.hpp"
#include "editor/ConfigEditorView.hpp"
#include "editor/QtKeyInterceptor.hpp"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace qorl {
namespace {

using A = Action;

// Rows like a large real file: distinct keys, mostly presets, some custom rectangles and cycles.
QorlConfig manyRows(int count) {
    const char* const letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    const char* const modifiers[] = {"ctrl+cmd+", "ctrl+alt+", "alt+cmd+", "ctrl+shift+cmd+", "ctrl+alt+cmd+",
                                     "ctrl+alt+shift+", "alt+shift+cmd+"};
    QorlConfig config;
    for (int i = 0; i < count; ++i) {
        std::string keys = std::string(modifiers[(i / 36) % 7]) + letters[i % 36];
        A action = A::half(A::Side::left);
        switch (i % 5) {
            case 1: action = A::custom(0.1, 0.1, 0.5, 0.8); break;
            case 2: action = A::cycle({A::half(A::Side::left), A::third(A::ThirdPosition::first)}); break;
            case 3: action = A::moveToEdge(A::Edge::top); break;
            default: break;
        }
        config.shortcuts.push_back({std::move(keys), std::move(action)});
    }
    return config;
}

std::unique_ptr<ConfigEditorModel> makeModel(int rows) {
    return std::make_unique<ConfigEditorModel>(
        manyRows(rows), std::nullopt,
        [](const QorlConfig&) -> Expected<std::monostate, std::string> { return std::monostate{}; }, [](bool) {},
        std::make_unique<QtKeyInterceptor>());
}

// What one refresh computes about every row: each row's keys parsed once, duplicates found by hashing.
void BM_ProblemsOfAllRows(benchmark::State& state) {
    auto model = makeModel(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(model->problemsOfAllRows());
}
BENCHMARK(BM_ProblemsOfAllRows)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

// The same answers asked row by row, each parsing every other row: what a refresh would cost without
// the batch.
void BM_ProblemsRowByRow(benchmark::State& state) {
    auto model = makeModel(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const DraftShortcut& row : model->shortcuts()) benchmark::DoNotOptimize(model->problems(row));
    }
}
BENCHMARK(BM_ProblemsRowByRow)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

// What one refresh computes about every layout row, with as many shortcuts beside them: names and keys
// against all the others, found by hashing.
void BM_ProblemsOfAllLayouts(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    QorlConfig config = manyRows(count);
    for (int i = 0; i < count; ++i) {
        config.layouts.push_back({"\u00c9diteur " + std::to_string(i), config.shortcuts[static_cast<std::size_t>(i)].keys,
                                  {{"org.example.Editor", A::half(A::Side::left)}}});
    }
    ConfigEditorModel model(
        std::move(config), std::nullopt,
        [](const QorlConfig&) -> Expected<std::monostate, std::string> { return std::monostate{}; }, [](bool) {},
        std::make_unique<QtKeyInterceptor>());
    for (auto _ : state) benchmark::DoNotOptimize(model.problemsOfAllLayouts());
}
BENCHMARK(BM_ProblemsOfAllLayouts)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

// An editor view on many rows, shown and laid out, with one row whose action the benchmark flips.
struct ShownEditor {
    ShownEditor(int rows, int editedRow) : model(makeModel(rows)), view(*model), edited(model->shortcuts()[editedRow].id) {
        view.resize(760, 480);
        view.show();
        QApplication::processEvents();
    }
    void edit() {
        flip = !flip;
        model->setAction(edited, flip ? A::fullscreen() : A::half(A::Side::left));
    }

    std::unique_ptr<ConfigEditorModel> model;
    ConfigEditorView view;
    RowId edited;
    bool flip = false;
};

// One edit (a row's action alternates between two presets) and the view's refresh that it causes.
void BM_RefreshAfterOneEdit(benchmark::State& state) {
    ShownEditor editor(static_cast<int>(state.range(0)), static_cast<int>(state.range(0) / 2));
    for (auto _ : state) editor.edit();
}
BENCHMARK(BM_RefreshAfterOneEdit)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

// The same, with the layout and painting that follow before the next frame (the first row is edited,
// so that it is visible and painted).
void BM_RefreshLayoutAndPaintAfterOneEdit(benchmark::State& state) {
    ShownEditor editor(static_cast<int>(state.range(0)), 0);
    for (auto _ : state) {
        editor.edit();
        editor.view.repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_RefreshLayoutAndPaintAfterOneEdit)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

// Opening an editor: building every row's widgets.
void BM_BuildView(benchmark::State& state) {
    auto model = makeModel(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ConfigEditorView view(*model);
        benchmark::DoNotOptimize(&view);
    }
}
BENCHMARK(BM_BuildView)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qorl

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
