// Logo timings at 477 x 125: the tabled DrawPlasma against the direct
// per-pixel formula in the same run, BlurLogo, one animation step, and the
// CPU share of the animation while the window is open.
#include "desktop/Fonts.h"
#include "info/InfoForm.h"
#include "tests/support/PlasmaReference.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int Width = 477;
constexpr int Height = 125;

// The floor of DrawPlasma: its sines and cosines alone, each argument once
// (per channel: x and y, x + y and x - y both ways), summed so none is dropped.
double TrigOnly(const TPlasmaFactors& factors)
{
    double sum = 0;
    const int diagonals = Width + Height - 1;
    for (const auto& f : factors.F) {
        for (int x = 0; x < Width; ++x)
            sum += std::sin(x / double(f[0][0])) + std::cos(x / double(f[0][1]));
        for (int y = 0; y < Height; ++y)
            sum += std::sin(y / double(f[1][0])) + std::cos(y / double(f[1][1]));
        for (int d = 0; d < diagonals; ++d) {
            const int xy = d - (Height - 1);
            sum += std::sin(d / double(f[2][0])) + std::cos(d / double(f[2][1])) +
                   std::sin(xy / double(f[3][0])) + std::cos(xy / double(f[3][1])) +
                   std::sin(-xy / double(f[4][0])) + std::cos(-xy / double(f[4][1]));
        }
    }
    return sum;
}

struct TStats
{
    double min, median, max;
};

// Milliseconds per call: min, median and max of runs; setUp is not timed.
TStats Spread(int runs, const std::function<void()>& setUp, const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        setUp();
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms.back()};
}

// Milliseconds per call, median of runs.
double Time(int runs, const std::function<void()>& setUp, const std::function<void()>& work)
{
    return Spread(runs, setUp, work).median;
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QRandomGenerator random(20260101);
    TPlasmaFactors factors;
    const auto newFactors = [&] {
        RandomizePlasma(factors, [&] { return random.generateDouble(); });
    };
    QImage tabled(Width, Height, QImage::Format_BGR888);
    QImage direct(Width, Height, QImage::Format_BGR888);

    bool identical = true;
    const double drawMs = Time(301, newFactors, [&] { DrawPlasma(factors, tabled); });
    const double directMs = Time(31, newFactors, [&] { DrawPlasmaDirect(factors, direct); });
    for (int i = 0; i < 50; ++i) {
        newFactors();
        DrawPlasma(factors, tabled);
        DrawPlasmaDirect(factors, direct);
        identical = identical && SamePixels(tabled, direct);
    }
    std::printf("DrawPlasma %dx%d  tabled median %.3f ms  direct median %.3f ms  %.0fx faster  "
                "bit-identical (50 patterns): %s   [target <= 1 ms, >= 20x]\n",
                Width, Height, drawMs, directMs, directMs / drawMs, identical ? "yes" : "NO");
    // Against its trig floor, alternating, in the same run.
    volatile double sink = 0;
    std::vector<double> draws, floors;
    for (int i = 0; i < 301; ++i) {
        newFactors();
        QElapsedTimer t;
        t.start();
        DrawPlasma(factors, tabled);
        draws.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        sink = sink + TrigOnly(factors);
        floors.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(draws.begin(), draws.end());
    std::sort(floors.begin(), floors.end());
    const size_t mid = draws.size() / 2;
    std::printf("DrawPlasma %.3f / %.3f / %.3f ms  its sin/cos alone %.3f / %.3f / %.3f ms "
                "(min / median / max): %.2f x   [target <= 2 x]\n",
                draws.front(), draws[mid], draws.back(), floors.front(), floors[mid], floors.back(),
                draws[mid] / floors[mid]);

    const QFont font = PixelFont("Verdana", 64, true, true); // the logo panel's
    const TLogoText text = MeasureLogoText(font, Width, Height);
    QImage image = tabled;
    const TStats blur = Spread(
        501, [] {}, [&] { BlurLogo(image, text, Qt::black); });
    const double blurMs = blur.median;
    const double passMs = Time(
        501, [] {}, [&] { BlurPixels(image); });
    std::printf("BlurLogo %dx%d  %.3f / %.3f / %.3f ms (min / median / max; of which the blur "
                "pass %.3f ms)   [target <= 0.25 ms]\n",
                Width, Height, blur.min, blurMs, blur.max, passMs);

    // The window open on the about tab: timer steps every 2 s.
    TInfoForm form;
    form.show();
    QCoreApplication::processEvents();
    const double stepMs = Time(
        101, [] {}, [&] { form.ProceedTimerTimer(); });
    int steps = 0;
    QObject::connect(form.ProceedTimer, &QTimer::timeout, [&steps] { ++steps; });
    const double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(10100, &app, &QCoreApplication::quit);
    app.exec();
    const double cpu = CpuSeconds() - cpu0;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    std::printf("Animation  one step (blur + paint) median %.3f ms = %.3f %% of a 2 s period; "
                "open %.1f s with %d steps: %.3f %% of one core   [target < 1 %%]\n",
                stepMs, stepMs / 2000 * 100, seconds, steps, cpu / seconds * 100);
    return identical ? 0 : 1;
}
