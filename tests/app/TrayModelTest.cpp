// The popup's state with its services faked: what each card shows for a snapshot, the hint line and
// its timer, ejecting, the speed test and the disclaimer gate in front of every action.
#include "shell/TrayModel.h"
#include "Patience.h"

#include "text/Format.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

using namespace zelvo;
using namespace zelvo::app;

namespace {

// Records every call into the rest of the application; blocking work can be held back.
struct Fakes {
    // Counted atomically because collecting, like ejecting and the speed test, is background work,
    // while the test reads the count from its own thread.
    std::atomic_int collects = 0;
    std::atomic_bool allow = true;
    // While true, an eject that has already started spins inside the fake, which lets a test
    // inspect the model in the middle of an eject.
    std::atomic_bool holdEject = false;
    std::atomic_bool holdSpeed = false;
    // Guards `fresh`, `ejected` and `ejectAnswer` inside the fakes. The tests touch these fields
    // without it, so they must do so only before a job starts or after they have waited for it to
    // finish.
    std::mutex lock;
    std::vector<std::string> ejected;
    // The eject fake dereferences this without checking, so it must always hold a value. The
    // default is a success without a message.
    std::optional<DiskMetrics::EjectResult> ejectAnswer = DiskMetrics::EjectResult{true, std::nullopt};
    HardwareStatus fresh{};
    SpeedTestResult speedAnswer{};
    std::vector<SpeedTestProgress> reports;
    std::atomic_int cancels = 0;
    // Nothing resets this flag: once a test has cancelled, every later speed test on the same
    // Fakes reports itself cancelled too.
    std::atomic_bool cancelled = false;
    // A plain int, as are the containers filled by the panel and window callbacks, so those
    // callbacks have to run on the test's own thread.
    int refits = 0;
    std::vector<std::string> calls; // panel and window actions, in order
    int terminals = 0;
    // Holds the model's callback so that a test can play the launcher's answer itself, more than
    // once if it likes. Empty until openTerminal has passed the gate.
    std::optional<TerminalLauncher::Completion> terminalCompletion;
    // Hint timers in the order they were requested. None fires by itself: a test runs an entry to
    // say that its time is up, so no test waits for real time.
    std::vector<std::function<void()>> timers;

    // The callbacks capture this object by address, so a Fakes must outlive the model built on it.
    // The tests declare it before the model, which destroys it after the model.
    TrayServices services()
    {
        TrayServices s;
        // Stands in until a snapshot brings its own machine data. The memory is 16 × 1024³ bytes,
        // which in decimal units is 17.18 billion and so reads as 17 GB.
        s.machine = [] {
            return SystemMetrics::Info{"LENOVO ThinkPad T14", "LENOVO ThinkPad T14", "Intel Core i5", 17'179'869'184,
                                       "Debian GNU/Linux 12 (bookworm)"};
        };
        s.collect = [this] {
            ++collects;
            std::lock_guard guard(lock);
            return fresh;
        };
        s.eject = [this](const std::string& mountPoint) {
            // The wait comes before the lock is taken. Held the other way round, one waiting eject
            // would also block a second eject and any collection. It also means that `ejected`
            // records the order of release, not the order of the calls.
            while (holdEject)
                QThread::msleep(2);
            std::lock_guard guard(lock);
            ejected.push_back(mountPoint);
            return *ejectAnswer;
        };
        s.runSpeedTest = [this](const std::function<void(const SpeedTestProgress&)>& onProgress) {
            // Reports go out before the hold, so a test that is held open already has progress to
            // show.
            for (const auto& report : reports)
                onProgress(report);
            // Either flag ends the wait. The cancelling test never clears `holdSpeed`, so without
            // the check for `cancelled` its run would not finish.
            while (holdSpeed && !cancelled)
                QThread::msleep(2);
            SpeedTestResult result = speedAnswer;
            // Only the flag is added; the figures of `speedAnswer` stay in the result. A cancelled
            // run therefore still carries a download rate, and the model has to drop it.
            if (cancelled)
                result.cancelled = true;
            return result;
        };
        s.cancelSpeedTest = [this] {
            ++cancels;
            cancelled = true;
            return true;
        };
        // load() makes the lambda return a plain bool. Returning the member itself would deduce an
        // atomic type, which cannot be copied.
        s.allowOperation = [this] { return allow.load(); };
        s.openTerminal = [this](TerminalLauncher::Completion completion) {
            ++terminals;
            terminalCompletion = std::move(completion);
        };
        s.refit = [this] { ++refits; };
        s.hidePanel = [this] { calls.push_back("hide"); };
        s.showMainWindow = [this](std::optional<Route> route) {
            // A route is logged as its enum value, so a page reads "show 1" and a window opened
            // without a route reads just "show".
            calls.push_back(route ? "show " + std::to_string(static_cast<int>(*route)) : std::string("show"));
        };
        s.openSettings = [this] { calls.push_back("settings"); };
        s.after = [this](int ms, std::function<void()> fire) {
            // Checks every timer the model asks for, in whichever test it happens, so a hint with
            // another duration fails there.
            EXPECT_EQ(ms, TrayModel::hintMs);
            timers.push_back(std::move(fire));
        };
        return s;
    }
};

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The mount point doubles as the id, so two volumes in one test need different mount points. Pass
// std::nullopt as the last argument for a volume whose free space is unknown.
ExternalDevice volume(std::string name, std::string mountPoint, std::optional<int64_t> freeBytes = 1'000'000'000)
{
    return ExternalDevice{.id = mountPoint, .name = std::move(name), .mountPoint = mountPoint, .freeBytes = freeBytes,
                          .removable = true, .ejectable = true};
}

// A complete reading that each test then bends to its case. Its machine data differ from those of
// the `machine` fake, so a test can tell which source a line came from. It has no external
// volumes, and its three per-core figures are deliberately independent of the core count of 8: the
// bars follow the former, the core text the latter.
HardwareStatus snapshot()
{
    HardwareStatus s;
    s.modelName = "ThinkPad X1 Carbon";
    s.chip = "Ryzen 7";
    s.memoryTotalBytes = 16'000'000'000;
    s.osVersion = "Debian 12";
    s.disk = DiskUsage{.name = "Root", .mountPoint = "/", .totalBytes = 500'000'000'000, .freeBytes = 200'000'000'000,
                       .strictFreeBytes = 150'000'000'000, .usedPercent = 60};
    s.memory = MemoryStats{.totalBytes = 16'000'000'000, .usedBytes = 8'500'000'000, .usedPercent = 53};
    s.cpu = CpuStats{.coreCount = 8, .usagePercent = 37, .perCore = {10, 20, 30}};
    s.network = NetworkStats{.interfaceName = "wlan0", .isWifi = true, .ipv4 = "192.168.1.7",
                             .downloadBytesPerSec = 1'250'000, .uploadBytesPerSec = 64'000, .rateReady = true};
    return s;
}

// The reference points into the model's own rows, so read it at once and do not keep it across a
// setStatus.
const DeviceRowValue& row(const TrayModel& model, int i)
{
    return model.deviceRows().at(i);
}

} // namespace

TEST(TrayModelView, WithoutASnapshotEveryCardShowsItsPlaceholder)
{
    Fakes fakes;
    TrayModel model(fakes.services());
    // The getters run while this table is built, before any snapshot is set. Note that the disk
    // detail is a single space and not an empty text, while the other lines without data are
    // empty.
    const std::pair<QString, QString> expected[] = {
        {model.healthWord(), "检测中"},
        // 16 GiB of memory, in the units of every other size.
        {model.machineLine(), "LENOVO ThinkPad T14 (Intel Core i5 · 17 GB)"},
        {model.summary(), ""},
        {model.batteryText(), "检测中"},
        {model.ipv4(), ""},
        {model.osVersion(), "Debian GNU/Linux 12 (bookworm)"},
        {model.diskTitle(), "系统磁盘"},
        {model.diskFree(), "可用：" + q(Format::diskBytes(int64_t(0), 1))},
        {model.diskDetail(), " "},
        {model.diskTotal(), "总共 " + q(Format::diskBytes(int64_t(0), 0))},
        {model.memoryUsage(), "使用率：0%"},
        {model.memoryUsed(), "已用 " + q(Format::bytes(0.0, 1))},
        {model.cpuTemperature(), "温度不可用"},
        {model.cpuTemperatureTip(), ""},
        {model.cpuCores(), "0 核正常运行"},
        {model.networkTitle(), "网络"},
        {model.uploadRate(), "测量中…"},
        {model.downloadRate(), "测量中…"},
        {model.deviceCount(), "0 个外设已挂载"},
        {model.bluetoothText(), ""},
        {model.terminalTip(), "打开终端窗口"},
        {model.newVersionText(), ""},
        {model.speedButtonTitle(), "测试速度"},
    };
    for (const auto& [shown, wanted] : expected)
        EXPECT_EQ(shown, wanted);
    EXPECT_EQ(model.diskFraction(), 0);
    EXPECT_EQ(model.memoryFraction(), 0);
    EXPECT_TRUE(model.deviceRows().rows().empty());
    // Twelve bars of the usage 0: the least height, the faintest.
    const auto& bars = model.cpuBars().rows();
    ASSERT_EQ(bars.size(), 12u);
    for (const CpuBarRow& bar : bars) {
        EXPECT_DOUBLE_EQ(bar.barHeight, 1.6);
        EXPECT_DOUBLE_EQ(bar.barOpacity, 0.45);
    }
    // Without a level the model uses the pair that an excellent level has in the dark theme, so a
    // model that was told no theme answers for the dark one.
    const auto [a, b] = model.healthColors();
    EXPECT_EQ(a, QColor(110, 231, 183));
    EXPECT_EQ(b, QColor(103, 232, 249));
}

TEST(TrayModelView, SnapshotFillsTheDeviceBlockAndPowerLine)
{
    Fakes fakes;
    TrayModel model(fakes.services());
    HardwareStatus s = snapshot();
    s.battery = BatteryStats{.percent = 100, .present = true};
    s.assessment.level = HealthLevel::attention;
    HealthReason disk{.dimension = HealthReason::Dimension::disk, .level = HealthLevel::attention};
    HealthReason memory{.dimension = HealthReason::Dimension::memory, .level = HealthLevel::good};
    s.assessment.reasons = {disk, memory};
    model.setStatus(s);

    EXPECT_EQ(model.machineLine(), "ThinkPad X1 Carbon (Ryzen 7 · " + q(Format::bytes(16e9, 0)) + ")");
    EXPECT_EQ(model.healthWord(), q(text(HealthLevel::attention)));
    EXPECT_EQ(model.summary(), q(*s.assessment.summary()));
    // The tooltip has one line for each reason, in the order of the assessment, and keeps a reason
    // whose level is good.
    EXPECT_EQ(model.summaryTip(), q(disk.title() + "：" + disk.detail() + "\n" + memory.title() + "：" + memory.detail()));
    EXPECT_EQ(model.batteryText(), "100%");
    EXPECT_EQ(model.ipv4(), "192.168.1.7");
    EXPECT_EQ(model.osVersion(), "Debian 12");

    s.assessment.reasons.clear();
    // The percentage stays at 100, so the text can only change because the model looks at
    // `present` first.
    s.battery.present = false;
    s.network.ipv4.reset();
    model.setStatus(s);
    EXPECT_EQ(model.summary(), "");
    EXPECT_EQ(model.summaryTip(), "");
    EXPECT_EQ(model.batteryText(), "无电池");
    EXPECT_EQ(model.ipv4(), "");
}

TEST(TrayModelView, HealthColoursFollowTheLevelAndTheTheme)
{
    struct Case {
        std::optional<HealthLevel> level;
        bool dark;
        QColor a, b;
    };
    // Critical and attention each have a pair per theme. The good light row and the row without a
    // level share one pair, so a missing level looks healthy and not alarming.
    const Case cases[] = {
        {HealthLevel::critical, true, {255, 143, 163}, {244, 83, 110}},
        {HealthLevel::critical, false, {190, 18, 60}, {159, 18, 57}},
        {HealthLevel::attention, true, {255, 212, 121}, {245, 178, 60}},
        {HealthLevel::attention, false, {146, 88, 10}, {133, 77, 14}},
        {HealthLevel::excellent, true, {110, 231, 183}, {103, 232, 249}},
        {HealthLevel::good, false, {4, 120, 87}, {14, 116, 144}},
        {std::nullopt, false, {4, 120, 87}, {14, 116, 144}},
    };
    for (const Case& c : cases) {
        const auto [a, b] = TrayModel::healthColors(c.level, c.dark);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
    }
}

TEST(TrayModelView, DiskDetailLineAndCardTexts)
{
    Fakes fakes;
    TrayModel model(fakes.services());
    struct Case {
        int64_t purgeable;
        DiskCapacitySource source;
        QString detail;
    };
    // The purgeable amount is looked at first: with 3 GB of it the line names that amount and the
    // strictly free 150 GB, even though the source is statfs. Only without purgeable space does
    // the source decide between the strict note and a blank.
    const Case cases[] = {
        {0, DiskCapacitySource::native, " "},
        {0, DiskCapacitySource::statfs, "严格空闲口径"},
        {3'000'000'000, DiskCapacitySource::statfs,
         "含约 " + q(Format::diskBytes(int64_t(3'000'000'000), 1)) + " 可清除 · 立即空闲 " +
             q(Format::diskBytes(int64_t(150'000'000'000), 1))},
    };
    for (const Case& c : cases) {
        HardwareStatus s = snapshot();
        s.disk.purgeableBytes = c.purgeable;
        s.disk.capacitySource = c.source;
        model.setStatus(s);
        EXPECT_EQ(model.diskDetail(), c.detail);
    }
    EXPECT_EQ(model.diskTitle(), "Root");
    EXPECT_EQ(model.diskFree(), "可用：" + q(Format::diskBytes(int64_t(200'000'000'000), 1)));
    // The bar follows the used percentage: 500 GB in total less 200 GB free is 60 percent.
    // Counting from the strictly free 150 GB would give 0.7 instead.
    EXPECT_DOUBLE_EQ(model.diskFraction(), 0.6);
    EXPECT_EQ(model.memoryUsage(), "使用率：53%");
    EXPECT_EQ(model.memoryUsed(), "已用 " + q(Format::bytes(8.5e9, 1)));
}

TEST(TrayModelView, ProcessorTemperatureLoadAndBars)
{
    Fakes fakes;
    TrayModel model(fakes.services());
    struct Case {
        int usage;
        std::optional<double> temperature;
        TemperatureSource source;
        QString shown, tip, cores;
    };
    // The first two rows sit on either side of the load limit: 79 percent is still normal, 80
    // counts as high. The last two both lack a temperature, yet only the unavailable source gets a
    // tooltip, so the tooltip follows the source and not the missing figure.
    const Case cases[] = {
        {79, 47.26, TemperatureSource::sysctl, "47.3°C", "", "8 核正常运行"},
        {80, std::nullopt, TemperatureSource::unavailable, "温度不可用", "当前环境无法读取 SMC 温度", "8 核负载偏高"},
        {5, std::nullopt, TemperatureSource::sysctl, "温度不可用", "", "8 核正常运行"},
    };
    for (const Case& c : cases) {
        HardwareStatus s = snapshot();
        s.cpu.usagePercent = c.usage;
        s.cpu.temperatureC = c.temperature;
        s.cpu.temperatureSource = c.source;
        model.setStatus(s);
        EXPECT_EQ(model.cpuTemperature(), c.shown);
        EXPECT_EQ(model.cpuTemperatureTip(), c.tip);
        EXPECT_EQ(model.cpuCores(), c.cores);
        EXPECT_EQ(model.cpuUsage(), c.usage);
    }
}

TEST(TrayModelView, BarValuesHeightsAndOpacities)
{
    const std::vector<int> sixteen{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // At most twelve bars are drawn, so of sixteen cores the last four are dropped. A shorter list
    // is not padded. Without per-core figures, or without any processor data, the overall usage is
    // repeated twelve times.
    EXPECT_EQ(TrayModel::cpuBarValues(CpuStats{.perCore = sixteen}, 50),
              std::vector<int>(sixteen.begin(), sixteen.begin() + 12));
    EXPECT_EQ(TrayModel::cpuBarValues(CpuStats{.perCore = {7, 8, 9}}, 50), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(TrayModel::cpuBarValues(CpuStats{}, 40), std::vector<int>(12, 40));
    EXPECT_EQ(TrayModel::cpuBarValues(std::nullopt, 0), std::vector<int>(12, 0));

    struct Case {
        int value;
        double height, opacity;
    };
    // Height is 0.13 per percent, at least 1.6, with the value capped at 100. So 12 gives 1.56 and
    // is raised to 1.6, 13 gives 1.69, and 150 stays at 13. Opacity is 0.45 plus 0.0055 per
    // percent and has no cap, which is why 150 gives 1.275.
    const Case cases[] = {
        {0, 1.6, 0.45}, {12, 1.6, 0.516}, {13, 1.69, 0.5215}, {40, 5.2, 0.67}, {100, 13, 1.0}, {150, 13, 1.275},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(TrayModel::cpuBarHeight(c.value), c.height, 1e-9) << c.value;
        EXPECT_NEAR(TrayModel::cpuBarOpacity(c.value), c.opacity, 1e-9) << c.value;
    }
}

TEST(TrayModelView, NetworkTitleAndRates)
{
    Fakes fakes;
    TrayModel model(fakes.services());
    HardwareStatus s = snapshot();
    model.setStatus(s);
    EXPECT_EQ(model.networkTitle(), "网络（Wi-Fi）");
    EXPECT_EQ(model.uploadRate(), q(Format::speed(64'000)));
    EXPECT_EQ(model.downloadRate(), q(Format::speed(1'250'000)));

    // Rates not ready yet read as measuring even when non-zero.
    s.network.rateReady = false;
    // Turned off in the same step to check that the title loses its Wi-Fi suffix; the rates depend
    // on `rateReady` alone.
    s.network.isWifi = false;
    model.setStatus(s);
    EXPECT_EQ(model.networkTitle(), "网络");
    EXPECT_EQ(model.uploadRate(), "测量中…");
    EXPECT_EQ(model.downloadRate(), "测量中…");
}

TEST(TrayModelView, DevicesCountRowsAndBluetooth)
{
    Fakes fakes;
    TrayModel model(fakes.services());
    HardwareStatus s = snapshot();
    for (int i = 1; i <= 5; ++i)
        s.devices.push_back(volume("U" + std::to_string(i), "/media/u" + std::to_string(i)));
    // The second volume now has no known free space, and its row is expected to read as zero
    // bytes.
    s.devices[1].freeBytes.reset();
    s.bluetoothCount = 0;
    model.setStatus(s);
    EXPECT_EQ(model.deviceCount(), "5 个外设已挂载");
    // The list stops at four rows while the count above it names all five volumes, so the fifth
    // shows up only in the number.
    ASSERT_EQ(model.deviceRows().rowCount(), 4);
    EXPECT_EQ(row(model, 0).name, "U1");
    EXPECT_EQ(row(model, 0).mountPoint, "/media/u1");
    EXPECT_EQ(row(model, 0).freeText, "(剩余 " + q(Format::bytes(1e9, 0)) + ")");
    EXPECT_EQ(row(model, 1).freeText, "(剩余 " + q(Format::bytes(0.0, 0)) + ")");
    EXPECT_EQ(row(model, 3).name, "U4");
    EXPECT_EQ(model.bluetoothText(), "");

    s.devices.resize(2);
    s.bluetoothCount = 3;
    model.setStatus(s);
    EXPECT_EQ(model.deviceCount(), "5 个外设已挂载");
    EXPECT_EQ(model.deviceRows().rowCount(), 2);
    EXPECT_EQ(model.bluetoothCount(), 3);
    EXPECT_EQ(model.bluetoothText(), "另有 3 个蓝牙设备已连接");
}

// Each snapshot updates the bars and the volume rows in place: a bar whose figure moved changes,
// the others and an unchanged volume are left alone, and the lists are never reset, so the panel
// keeps its delegates from one refresh to the next.
TEST(TrayModelView, RefreshesChangeOnlyTheRowsThatMoved)
{
    Fakes fakes;
    TrayModel model(fakes.services());
    auto* bars = model.cpuBarList();
    auto* devices = model.deviceRowList();
    // The testers listen to the lists through the whole test and abort it as soon as a signal and
    // the contents disagree, for example a row count that changes without rows being announced.
    QAbstractItemModelTester barTester(bars, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester deviceTester(devices, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(bars->roleNames().size(), 2);
    // Looks the role up by name and back again, since delegates bind to these names.
    EXPECT_EQ(bars->roleNames().value(bars->role("barOpacity")), "barOpacity");
    EXPECT_EQ(bars->rowCount(), 12);

    HardwareStatus s = snapshot();
    s.devices = {volume("A", "/media/a"), volume("B", "/media/b")};
    // Takes the bars from twelve placeholders to three cores, which does remove rows. The spies
    // are therefore created only after this step, or the zero counts at the end would fail.
    model.setStatus(s);
    ASSERT_EQ(bars->rowCount(), 3);
    ASSERT_EQ(devices->rowCount(), 2);
    EXPECT_EQ(devices->index(1).data(devices->role("name")).toString(), "B");
    EXPECT_EQ(devices->index(1).data(devices->role("mountPoint")).toString(), "/media/b");
    EXPECT_DOUBLE_EQ(bars->index(2).data(bars->role("barHeight")).toDouble(), TrayModel::cpuBarHeight(30));

    QSignalSpy barReset(bars, &QAbstractItemModel::modelReset);
    QSignalSpy barRemoved(bars, &QAbstractItemModel::rowsRemoved);
    QSignalSpy barChanged(bars, &QAbstractItemModel::dataChanged);
    QSignalSpy deviceReset(devices, &QAbstractItemModel::modelReset);
    QSignalSpy deviceChanged(devices, &QAbstractItemModel::dataChanged);
    s.cpu.perCore = {10, 95, 30};
    model.setStatus(s);
    // Only the second core moved, from 20 to 95. One signal whose first and last row are both 1
    // shows that its neighbours were not announced as changed.
    ASSERT_EQ(barChanged.count(), 1);
    EXPECT_EQ(barChanged[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(barChanged[0][1].toModelIndex().row(), 1);
    EXPECT_DOUBLE_EQ(bars->index(1).data(bars->role("barOpacity")).toDouble(), TrayModel::cpuBarOpacity(95));
    EXPECT_EQ(deviceChanged.count(), 0);

    // Same mount point, new name: the row is updated where it stands, and the bar count checked
    // below stays at 1 because the processor figures are the same.
    s.devices[1].name = "Backup";
    model.setStatus(s);
    ASSERT_EQ(deviceChanged.count(), 1);
    EXPECT_EQ(deviceChanged[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(row(model, 1).name, "Backup");
    EXPECT_EQ(barChanged.count(), 1);

    s.devices.pop_back();
    model.setStatus(s);
    EXPECT_EQ(devices->rowCount(), 1);
    // The three counts cannot be negative, so a sum of zero means that each of them is zero.
    // Losing a volume is not among them: it may remove its row, but must not reset the list.
    EXPECT_EQ(barReset.count() + barRemoved.count() + deviceReset.count(), 0);
}

TEST(TrayModelView, NewVersionOfferAndLanguageRefresh)
{
    Fakes fakes;
    TrayModel model(fakes.services());
    int changes = 0;
    QObject::connect(&model, &TrayModel::presentationChanged, [&] { ++changes; });
    model.setUpdateOffer("2.4.0");
    EXPECT_EQ(model.newVersionText(), "新版本 V2.4.0");
    model.setUpdateOffer(std::nullopt);
    EXPECT_EQ(model.newVersionText(), "");
    model.retranslate();
    // One signal for setting the offer, one for withdrawing it and one for the language change.
    EXPECT_EQ(changes, 3);
}

TEST(TrayModelHint, NewerHintKeepsItsFullTimeAndClearingRefits)
{
    Fakes fakes;
    TrayModel model(fakes.services());
    model.showHint("first");
    model.showHint("second");
    // Every hint starts a timer of its own, and the earlier one is not withdrawn. The model itself
    // has to recognise a timer that belongs to a replaced hint.
    ASSERT_EQ(fakes.timers.size(), 2u);
    EXPECT_EQ(model.terminalTip(), "second");
    // Taken as a baseline so that the checks count only the refits caused by the timers, whatever
    // showing the hints has cost.
    const int refits = fakes.refits;
    fakes.timers[0](); // the first hint's time is up: it no longer owns the line
    EXPECT_EQ(model.hint(), "second");
    EXPECT_EQ(fakes.refits, refits);
    fakes.timers[1]();
    EXPECT_EQ(model.hint(), "");
    EXPECT_EQ(fakes.refits, refits + 1);
    EXPECT_EQ(model.terminalTip(), "打开终端窗口");
}

TEST(TrayModelHint, TerminalOpensOnlyPastTheGateAndReportsInTheHintLine)
{
    Fakes fakes;
    TrayModel model(fakes.services());
    fakes.allow = false;
    model.openTerminal();
    EXPECT_EQ(fakes.terminals, 0) << "nothing is written before the terms are accepted";

    fakes.allow = true;
    model.openTerminal();
    // Has to stop the test on failure: the answers below dereference the stored completion, which
    // is empty if the launcher was not reached.
    ASSERT_EQ(fakes.terminals, 1);
    (*fakes.terminalCompletion)(false, std::nullopt);
    EXPECT_EQ(model.hint(), "无法打开终端");
    EXPECT_EQ(fakes.timers.size(), 1u);
    (*fakes.terminalCompletion)(false, std::string("no terminal here"));
    // A reason from the launcher is shown word for word; the general text is only for a failure
    // that comes without one.
    EXPECT_EQ(model.hint(), "no terminal here");
    EXPECT_TRUE(fakes.calls.empty()) << "the popup stays open on failure";
    (*fakes.terminalCompletion)(true, std::nullopt);
    // Success also clears the error left by the attempts before it, and only then has the popup
    // been asked to hide.
    EXPECT_EQ(model.hint(), "");
    EXPECT_EQ(fakes.calls, std::vector<std::string>{"hide"});
}

TEST(TrayModelActions, PagesAndSettingsHideThePopupFirst)
{
    Fakes fakes;
    TrayModel model(fakes.services());
    model.openPage(Route::clean);
    model.openSettings();
    // A page takes two steps, settings three: the main window is brought up without a route before
    // the settings open. The order matters, since the popup has to be gone before a window
    // appears.
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"hide", "show 1", "hide", "show", "settings"}));
}

TEST(TrayModelActions, CollectionOnlyWhenThereIsNoSnapshot)
{
    Fakes fakes;
    fakes.fresh = snapshot();
    TrayModel model(fakes.services());
    model.refreshIfEmpty();
    // Waits for both conditions: not collecting is also true before any work has begun, and a
    // status alone does not say that the collection has ended.
    ASSERT_TRUE(waitUntil([&] { return model.hasStatus() && !model.collecting(); }, zelvo::test::patienceMs(10000)));
    EXPECT_EQ(fakes.collects, 1);
    EXPECT_EQ(fakes.refits, 1);
    model.refreshIfEmpty();
    // Checked without waiting: with a snapshot at hand the call must not even start a collection.
    EXPECT_FALSE(model.collecting());
    EXPECT_EQ(fakes.collects, 1);
}

TEST(TrayModelEject, RefusedGateOrUnlistedVolumeEjectsNothing)
{
    Fakes fakes;
    TrayModel model(fakes.services());
    HardwareStatus s = snapshot();
    s.devices = {volume("USB", "/media/usb")};
    model.setStatus(s);

    fakes.allow = false;
    Task<> refused = model.eject("/media/usb");
    ASSERT_TRUE(waitFor(refused, zelvo::test::patienceMs(5000)));
    // A refusal at the gate leaves no trace here, neither a mark nor a hint. An unlisted volume,
    // by contrast, is explained in the hint line.
    EXPECT_TRUE(model.ejecting().isEmpty());
    EXPECT_EQ(model.hint(), "");

    fakes.allow = true;
    // The root is the snapshot's system disk but not one of its devices. Only the device list
    // decides what may be ejected, so the request ends before it reaches the eject service.
    Task<> unlisted = model.eject("/");
    ASSERT_TRUE(waitFor(unlisted, zelvo::test::patienceMs(5000)));
    EXPECT_EQ(model.hint(), "这个设备不在可推出的列表中。");
    EXPECT_TRUE(fakes.ejected.empty());
    EXPECT_EQ(fakes.collects, 0);
}

TEST(TrayModelEject, SuccessRefreshesAndFailureGoesToTheHint)
{
    Fakes fakes;
    TrayModel model(fakes.services());
    HardwareStatus s = snapshot();
    s.devices = {volume("USB", "/media/usb")};
    model.setStatus(s);
    fakes.fresh = snapshot(); // the volume is gone

    Task<> ok = model.eject("/media/usb");
    ASSERT_TRUE(waitFor(ok, zelvo::test::patienceMs(5000)));
    EXPECT_EQ(fakes.ejected, std::vector<std::string>{"/media/usb"});
    EXPECT_TRUE(model.ejecting().isEmpty());
    // The row disappears through this new collection, which returns the snapshot without the
    // volume.
    EXPECT_EQ(fakes.collects, 1);
    EXPECT_TRUE(model.deviceRows().rows().empty());
    EXPECT_EQ(model.hint(), "");

    // Lists the volume again. Without this the next eject would end as an unlisted device and
    // never reach the failing answer.
    model.setStatus(s);
    fakes.ejectAnswer = DiskMetrics::EjectResult{false, std::nullopt};
    Task<> failed = model.eject("/media/usb");
    ASSERT_TRUE(waitFor(failed, zelvo::test::patienceMs(5000)));
    EXPECT_EQ(model.hint(), "推出失败");
    EXPECT_EQ(fakes.collects, 1) << "a failed eject keeps the snapshot";
    EXPECT_EQ(model.deviceRows().rowCount(), 1);

    fakes.ejectAnswer = DiskMetrics::EjectResult{false, std::string("target is busy")};
    Task<> busy = model.eject("/media/usb");
    ASSERT_TRUE(waitFor(busy, zelvo::test::patienceMs(5000)));
    EXPECT_EQ(model.hint(), "target is busy");
}

TEST(TrayModelEject, TwoEjectsKeepEachOthersMarks)
{
    Fakes fakes;
    TrayModel model(fakes.services());
    HardwareStatus s = snapshot();
    s.devices = {volume("A", "/media/a"), volume("B", "/media/b")};
    model.setStatus(s);
    // Each successful eject collects anew, and this keeps both volumes in the list so that the
    // first to finish does not take the other's row away.
    fakes.fresh = s;

    fakes.holdEject = true;
    Task<> a = model.eject("/media/a");
    // Checked without waiting: the mark has to be in place when the call returns, because it is
    // what turns away the second press just below.
    EXPECT_EQ(model.ejecting(), QStringList{"/media/a"});
    EXPECT_TRUE(row(model, 0).ejecting);
    EXPECT_FALSE(row(model, 1).ejecting) << "only that row's button is dimmed";
    Task<> again = model.eject("/media/a");
    EXPECT_TRUE(again.isDone()) << "a volume already being ejected is not ejected twice";
    Task<> b = model.eject("/media/b");
    EXPECT_EQ(model.ejecting(), (QStringList{"/media/a", "/media/b"}));
    fakes.holdEject = false;
    ASSERT_TRUE(waitFor(a, zelvo::test::patienceMs(5000)));
    ASSERT_TRUE(waitFor(b, zelvo::test::patienceMs(5000)));
    EXPECT_TRUE(model.ejecting().isEmpty());
    // Only the number is compared, as the two jobs may be released in either order. Two entries
    // also confirm that the repeated press on the first volume added none.
    EXPECT_EQ(fakes.ejected.size(), 2u);
}

TEST(TrayModelSpeed, OutcomesOfARun)
{
    struct Case {
        const char* name;
        SpeedTestResult answer;
        int view;
        QString resultLine, detailLine, error, button;
        // Left out by the cases that expect no detail; a null QString compares equal to an empty
        // one.
        QString errorDetail = {};
    };
    const QString mbps = q(Format::fixed(93.25, 1));
    // Parts without data are left out of the lines: no upload available means no upward figure,
    // and no latency leaves only the endpoint. The button offers a repeat only after a result;
    // after a failure or a cancelled run it is back to its first title.
    const Case cases[] = {
        {"with upload and latency",
         SpeedTestResult{.downloadMbps = 93.25, .uploadMbps = 20.04, .latencyMs = 18, .endpoint = "Cloudflare", .uploadAvailable = true},
         TrayModel::SpeedResult, "测速 ↓ " + mbps + " Mbps · ↑ " + q(Format::fixed(20.04, 1)) + " Mbps",
         "延迟 18 ms · 节点 Cloudflare", "", "重新测速"},
        {"download only, no latency", SpeedTestResult{.downloadMbps = 93.25, .endpoint = "Mirror"}, TrayModel::SpeedResult,
         "测速 ↓ " + mbps + " Mbps", "节点 Mirror", "", "重新测速"},
        // One short reason on the card; what each server answered goes to the tooltip.
        {"failed", SpeedTestResult{.error = std::string("所有测速节点均不可达：A: 超时；B: 连接被拒绝")}, TrayModel::SpeedFailed, "", "",
         "未能连接任何测速服务器", "测试速度", "所有测速节点均不可达：A: 超时；B: 连接被拒绝"},
        {"failed without a reason", SpeedTestResult{.error = std::string()}, TrayModel::SpeedFailed, "", "", "测速失败", "测试速度"},
        {"cancelled", SpeedTestResult{.cancelled = true}, TrayModel::SpeedNothing, "", "", "", "测试速度"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New fakes and a new model for each case, so no result, error or refit count carries over
        // from the one before.
        Fakes fakes;
        fakes.speedAnswer = c.answer;
        TrayModel model(fakes.services());
        Task<> run = model.toggleSpeedTest();
        ASSERT_TRUE(waitFor(run, zelvo::test::patienceMs(5000)));
        EXPECT_FALSE(model.speedRunning());
        EXPECT_FALSE(model.speedProgress().has_value());
        EXPECT_EQ(model.speedView(), c.view);
        EXPECT_EQ(model.speedResultLine(), c.resultLine);
        EXPECT_EQ(model.speedDetailLine(), c.detailLine);
        EXPECT_EQ(model.speedError(), c.error);
        EXPECT_EQ(model.speedErrorDetail(), c.errorDetail);
        EXPECT_EQ(model.speedButtonTitle(), c.button);
        EXPECT_EQ(model.speedButtonTip(), "测试当前网络带宽（优先 Cloudflare，不可达时回退国内镜像；仅点击时出网）");
        EXPECT_GE(fakes.refits, 2);
    }
}

TEST(TrayModelSpeed, RunningTestShowsProgressAndASecondPressCancelsIt)
{
    Fakes fakes;
    fakes.speedAnswer = SpeedTestResult{.downloadMbps = 50, .endpoint = "Cloudflare"};
    TrayModel model(fakes.services());
    // A previous failure is cleared the moment a new run starts.
    fakes.speedAnswer.error = std::string("boom");
    Task<> failed = model.toggleSpeedTest();
    ASSERT_TRUE(waitFor(failed, zelvo::test::patienceMs(5000)));
    EXPECT_EQ(model.speedError(), "未能连接任何测速服务器");
    EXPECT_EQ(model.speedErrorDetail(), "boom");

    fakes.speedAnswer.error.reset();
    fakes.reports = {SpeedTestProgress{.phase = SpeedTestPhase::download, .percent = 100, .message = std::string("下载测速中")}};
    // Keeps the run open so that the checks after the press see a running test. It stays set to
    // the end; the cancellation is what releases the run.
    fakes.holdSpeed = true;
    Task<> run = model.toggleSpeedTest();
    EXPECT_TRUE(model.speedRunning());
    EXPECT_EQ(model.speedError(), "");
    EXPECT_FALSE(model.speedResult().has_value());
    EXPECT_EQ(model.speedView(), TrayModel::SpeedProgress);
    // The opening text, which stands until the first report from the run arrives.
    EXPECT_EQ(model.speedMessage(), "测速中…");
    EXPECT_EQ(model.speedButtonTitle(), "停止测速");
    EXPECT_EQ(model.speedButtonTip(), "点击停止测速");
    // The report says 100 percent and the model turns it into a fraction of 1.0.
    ASSERT_TRUE(waitUntil([&] { return model.speedFraction() == 1.0; }, zelvo::test::patienceMs(5000)));
    EXPECT_EQ(model.speedMessage(), "下载测速中");

    Task<> stop = model.toggleSpeedTest();
    // The second press only asks for the cancellation and is finished at once. The run itself ends
    // later, in the task of the first press.
    EXPECT_TRUE(stop.isDone());
    EXPECT_EQ(fakes.cancels, 1);
    ASSERT_TRUE(waitFor(run, zelvo::test::patienceMs(5000)));
    EXPECT_FALSE(model.speedRunning());
    EXPECT_FALSE(model.speedProgress().has_value());
    // The fake's answer still holds 50 Mbps, so this shows that the cancelled flag outranks the
    // figures: neither a result nor an error is kept.
    EXPECT_FALSE(model.speedResult().has_value());
    EXPECT_EQ(model.speedError(), "");
    EXPECT_EQ(model.speedView(), TrayModel::SpeedNothing);
}

TEST(TrayModelSpeed, RefusedGateChangesNothing)
{
    Fakes fakes;
    fakes.allow = false;
    TrayModel model(fakes.services());
    int changes = 0;
    QObject::connect(&model, &TrayModel::speedChanged, [&] { ++changes; });
    Task<> run = model.toggleSpeedTest();
    ASSERT_TRUE(waitFor(run, zelvo::test::patienceMs(5000)));
    // The gate is asked before any state is touched, so a refused press emits no signal at all and
    // does not resize the panel.
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(model.speedRunning());
    EXPECT_EQ(fakes.refits, 0);
}
