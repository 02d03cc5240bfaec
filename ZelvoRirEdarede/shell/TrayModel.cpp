/*
 * Holds the state behind the popup panel and turns it into ready-made texts, colours, fractions
 * and list rows. Collecting, ejecting, speed tests and window changes go through the functions in
 * m_services, so a caller can replace them one by one. Slow work runs in the background, and its
 * result is stored before the change signals go out. Emitting presentationChanged also runs
 * showLists(), which rebuilds the CPU bars and device rows from that state. The getters compute
 * their values on each read and fall back to neutral ones until the first snapshot arrives.
 */
#include "shell/TrayModel.h"

#include "model/AppModel.h"
#include "shell/WindowCoordinator.h"

#include "monitor/HardwareMonitor.h"
#include "monitor/SpeedTester.h"
#include "text/Format.h"
#include "text/I18n.h"

#include <QTimer>

#include <algorithm>

namespace zelvo::app {

namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

TrayModel::TrayModel(TrayServices services, QObject* parent) : QObject(parent), m_services(std::move(services))
{
    auto& s = m_services;
    // An empty function counts as not given and gets the real implementation, so the rest of the
    // class can call these without testing them first.
    if (!s.collect)
        s.collect = [] { return HardwareMonitor::collect(); };
    if (!s.machine)
        s.machine = [] { return SystemMetrics::info(); };
    if (!s.eject)
        s.eject = [](const std::string& mountPoint) { return DiskMetrics::eject(mountPoint); };
    if (!s.runSpeedTest)
        s.runSpeedTest = [](const std::function<void(const SpeedTestProgress&)>& onProgress) {
            return SpeedTester::shared().run(onProgress);
        };
    if (!s.cancelSpeedTest)
        s.cancelSpeedTest = [] { return SpeedTester::shared().cancel(); };
    if (!s.allowOperation)
        s.allowOperation = [] { return AppModel::shared().allowOperation(); };
    if (!s.openTerminal)
        s.openTerminal = [](TerminalLauncher::Completion completion) { TerminalLauncher::open(completion); };
    if (!s.refit)
        s.refit = [] {};
    if (!s.hidePanel)
        s.hidePanel = [] {};
    if (!s.showMainWindow)
        s.showMainWindow = [](std::optional<Route> route) { WindowCoordinator::shared().show(route); };
    if (!s.openSettings)
        s.openSettings = [] { AppModel::shared().setSettingsOpen(true); };
    // With this model as the timer's context object, a pending call is dropped when the model is
    // destroyed.
    if (!s.after)
        s.after = [this](int ms, std::function<void()> fire) { QTimer::singleShot(ms, this, std::move(fire)); };
    // The lists follow every change of what the panel shows; rows that stay the same are not touched.
    connect(this, &TrayModel::presentationChanged, this, &TrayModel::showLists);
    // Fills the lists once before any signal. With no snapshot that gives cpuBarCount bars of
    // value 0, each 1.6 high at opacity 0.45, and no device rows.
    showLists();
}

// ---- state ----

void TrayModel::setStatus(HardwareStatus status)
{
    // The snapshot has to be in place before the signals, because showLists() and the getters read
    // m_status while they are being handled.
    m_status = std::move(status);
    emit statusChanged();
    emit presentationChanged();
}

QStringList TrayModel::ejecting() const
{
    // The set has no dependable order, so sorting makes equal contents give equal lists.
    QStringList list(m_ejecting.begin(), m_ejecting.end());
    list.sort();
    return list;
}

void TrayModel::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit presentationChanged();
}

void TrayModel::setUpdateOffer(std::optional<std::string> latestVersion)
{
    if (latestVersion == m_updateOffer)
        return;
    m_updateOffer = std::move(latestVersion);
    emit presentationChanged();
}

void TrayModel::setPanelHooks(std::function<void()> refit, std::function<void()> hidePanel)
{
    // A missing hook becomes a function that does nothing, since calling an empty std::function
    // would throw.
    m_services.refit = refit ? std::move(refit) : [] {};
    m_services.hidePanel = hidePanel ? std::move(hidePanel) : [] {};
}

void TrayModel::retranslate()
{
    // No state changes here. The signals make listeners read the getters again, and those look up
    // their texts on each call; the device rows are rebuilt as well.
    emit presentationChanged();
    emit speedChanged();
}

void TrayModel::refit()
{
    m_services.refit();
}

void TrayModel::setHint(const QString& text)
{
    if (text == m_hint)
        return;
    m_hint = text;
    emit hintChanged();
    emit presentationChanged();
}

void TrayModel::setEjecting(const QString& mountPoint, bool on)
{
    // The set changes before the signals because showLists() takes each row's busy flag from it.
    if (on)
        m_ejecting.insert(mountPoint);
    else
        m_ejecting.remove(mountPoint);
    emit ejectingChanged();
    emit presentationChanged();
}

bool TrayModel::listedForEject(const QString& mountPoint) const
{
    // Nothing is listed before the first snapshot. An empty path is refused up front, so it cannot
    // match a device whose mount point is empty.
    if (!m_status || mountPoint.isEmpty())
        return false;
    const std::string wanted = mountPoint.toStdString();
    return std::any_of(m_status->devices.begin(), m_status->devices.end(),
                       [&](const ExternalDevice& d) { return d.mountPoint == wanted; });
}

// ---- operations ----

bool TrayModel::collect(std::function<void()> stored)
{
    // One collection runs at a time. A call made meanwhile returns false and its `stored` callback
    // is dropped, not queued.
    if (m_collecting)
        return false;
    m_collecting = true;
    emit collectingChanged();
    runInBackground(this, m_services.collect, [this, stored = std::move(stored)](HardwareStatus status) {
        // Cleared before the status is stored, so a signal handler or the `stored` callback may
        // start the next collection.
        m_collecting = false;
        emit collectingChanged();
        setStatus(std::move(status));
        refit();
        if (stored)
            stored();
    });
    return true;
}

void TrayModel::refreshIfEmpty(std::function<void()> stored)
{
    // When a snapshot already exists, or a collection is running, `stored` is not called.
    if (!m_status)
        collect(std::move(stored));
}

void TrayModel::showHint(const QString& text)
{
    setHint(text);
    // Only the newest hint's timer may clear the line.
    const quint64 generation = ++m_hintGeneration;
    // If hint A takes generation 1 and hint B generation 2, A's timer finds 1 != 2 and leaves B on
    // screen for its own full hintMs.
    m_services.after(hintMs, [this, generation] {
        if (generation != m_hintGeneration)
            return;
        setHint({});
        refit();
    });
    refit();
}

Task<> TrayModel::eject(QString mountPoint)
{
    // Before the terms are accepted nothing happens (the gate brings them up).
    if (!m_services.allowOperation())
        co_return;
    // A repeated request for the same volume ends silently, while different volumes may be ejected
    // at the same time.
    if (m_ejecting.contains(mountPoint))
        co_return;
    // Only a volume the latest snapshot listed; the disk layer checks its own listing again.
    if (!listedForEject(mountPoint)) {
        showHint(tr("这个设备不在可推出的列表中。"));
        co_return;
    }
    // There is no suspension between the contains() test above and this mark, so two requests for
    // one volume cannot both pass the test.
    setEjecting(mountPoint, true);
    // The work closures hold only pointers to frame locals and to the services, which outlive the
    // flow: no temporary with a destructor may span a suspension.
    const std::string target = mountPoint.toStdString();
    const auto* ejectVolume = &m_services.eject;
    const auto ejectWork = [ejectVolume, &target] { return (*ejectVolume)(target); };
    const DiskMetrics::EjectResult result = co_await background(ejectWork);
    // Unmarked before the result is looked at, so the row is released after a failure as well as
    // after a success.
    setEjecting(mountPoint, false);
    if (result.ok) {
        // Takes a new snapshot directly instead of through collect(), which would refuse while a
        // refresh is running. The device list is thus renewed right after the eject.
        const auto* collectStatus = &m_services.collect;
        const auto collectWork = [collectStatus] { return (*collectStatus)(); };
        HardwareStatus fresh = co_await background(collectWork);
        setStatus(std::move(fresh));
        refit();
        co_return;
    }
    showHint(result.error && !result.error->empty() ? q(*result.error) : tr("推出失败"));
}

Task<> TrayModel::toggleSpeedTest()
{
    // The same call starts and stops. Stopping only sends the request: m_speedRunning stays true
    // until the first call has its result and resets the state.
    if (m_speedRunning) {
        // The running call finishes the test.
        m_services.cancelSpeedTest();
        co_return;
    }
    // Tested after the stop branch, so a running test can be stopped without passing the gate.
    if (!m_services.allowOperation())
        co_return;
    // The number tells this run's reports from late ones: a report of run 1 that arrives during
    // run 2 is dropped by storeProgress().
    const quint64 run = ++m_speedRun;
    m_speedRunning = true;
    m_speedError.clear();
    m_speedErrorDetail.clear();
    m_speedResult.reset();
    // An empty progress value, rather than none, makes speedView() return SpeedProgress before the
    // first report arrives.
    m_speedProgress = SpeedTestProgress{};
    emit speedChanged();
    refit();

    // Reports come from the tester's threads; each is stored on the main thread, in order, only
    // while this run is the current one.
    const std::function<void(const SpeedTestProgress&)> report = [this, run](const SpeedTestProgress& progress) {
        // The progress is captured by value because the queued call runs after the tester's
        // callback has returned.
        QMetaObject::invokeMethod(this, [this, run, progress] { storeProgress(run, progress); }, Qt::QueuedConnection);
    };
    const auto* runTest = &m_services.runSpeedTest;
    const auto testWork = [runTest, &report] { return (*runTest)(report); };
    SpeedTestResult result = co_await background(testWork);

    // The tester fails only when no server answered; its text lists every server's error, too
    // long for the card.
    if (result.error) {
        m_speedError = result.error->empty() ? tr("测速失败") : tr("未能连接任何测速服务器");
        m_speedErrorDetail = q(*result.error);
    }
    else if (!result.cancelled)
        m_speedResult = std::move(result);
    // A cancelled test without an error has stored neither a result nor an error, so after this
    // reset speedView() returns SpeedNothing.
    m_speedRunning = false;
    m_speedProgress.reset();
    emit speedChanged();
    refit();
}

void TrayModel::storeProgress(quint64 run, SpeedTestProgress progress)
{
    // The number rejects reports from an older run. The flag rejects reports of the current run
    // that were still queued when it ended and would bring back the progress just cleared.
    if (run != m_speedRun || !m_speedRunning)
        return;
    m_speedProgress = std::move(progress);
    emit speedChanged();
}

void TrayModel::openTerminal()
{
    // Nothing is written before the terms are accepted.
    if (!m_services.allowOperation())
        return;
    m_services.openTerminal([this](bool ok, std::optional<std::string> error) { terminalOpenCompletion(ok, error); });
}

void TrayModel::terminalOpenCompletion(bool ok, const std::optional<std::string>& error)
{
    // Success clears an earlier hint and closes the panel. Failure leaves the panel open, because
    // the message is shown there.
    if (ok) {
        setHint({});
        m_services.hidePanel();
        return;
    }
    showHint(error && !error->empty() ? q(*error) : tr("无法打开终端"));
}

void TrayModel::openPage(Ui::Route route)
{
    m_services.hidePanel();
    m_services.showMainWindow(route);
}

void TrayModel::openSettings()
{
    m_services.hidePanel();
    m_services.showMainWindow(std::nullopt);
    m_services.openSettings();
}

// ---- presentation: device block ----

std::pair<QColor, QColor> TrayModel::healthColors(std::optional<HealthLevel> level, bool dark)
{
    // They colour words: on the light panel each reads at 4.5:1.
    const HealthLevel l = level.value_or(HealthLevel::good);
    if (l == HealthLevel::critical)
        return dark ? std::pair{QColor(255, 143, 163), QColor(244, 83, 110)}
                    : std::pair{QColor(190, 18, 60), QColor(159, 18, 57)};
    if (l == HealthLevel::attention)
        return dark ? std::pair{QColor(255, 212, 121), QColor(245, 178, 60)}
                    : std::pair{QColor(146, 88, 10), QColor(133, 77, 14)};
    return dark ? std::pair{QColor(110, 231, 183), QColor(103, 232, 249)}
                : std::pair{QColor(4, 120, 87), QColor(14, 116, 144)};
}

std::pair<QColor, QColor> TrayModel::healthColors() const
{
    // Without a snapshot there is no level, and the colours are those of a good state while
    // healthWord() still says that checking is under way.
    return healthColors(m_status ? std::optional(m_status->assessment.level) : std::nullopt, m_dark);
}

QString TrayModel::healthWord() const
{
    return m_status ? q(text(m_status->assessment.level)) : tr("检测中");
}

QString TrayModel::machineLine() const
{
    if (m_status)
        return q(SystemMetrics::machineLine(m_status->modelName, m_status->chip, m_status->memoryTotalBytes));
    // Until the first snapshot, each read calls the machine service again, so that function should
    // stay cheap.
    const SystemMetrics::Info info = m_services.machine();
    return q(SystemMetrics::machineLine(info.modelName, info.chip, info.memoryTotalBytes));
}

QString TrayModel::summary() const
{
    if (!m_status)
        return {};
    const auto text = m_status->assessment.summary();
    return text ? q(*text) : QString();
}

QString TrayModel::summaryTip() const
{
    if (!m_status)
        return {};
    QStringList lines;
    for (const HealthReason& reason : m_status->assessment.reasons)
        lines << q(L("{0}：{1}", reason.title(), reason.detail()));
    return lines.join(QLatin1Char('\n'));
}

QString TrayModel::batteryText() const
{
    if (!m_status)
        return tr("检测中");
    // Having no battery is a known state with its own text, distinct from the one shown before the
    // first snapshot.
    if (m_status->battery.present)
        return QString::number(m_status->battery.percent) + QLatin1Char('%');
    return tr("无电池");
}

QString TrayModel::ipv4() const
{
    return m_status && m_status->network.ipv4 ? q(*m_status->network.ipv4) : QString();
}

QString TrayModel::osVersion() const
{
    return q(m_status ? m_status->osVersion : m_services.machine().osVersion);
}

// ---- presentation: status cards ----

QString TrayModel::diskTitle() const
{
    return q(m_status ? m_status->disk.displayName() : DiskUsage::empty().displayName());
}

QString TrayModel::diskFree() const
{
    return q(L("可用：{0}", Format::diskBytes(m_status ? m_status->disk.freeBytes : int64_t(0), 1)));
}

double TrayModel::diskFraction() const
{
    // Dividing by 100.0 keeps the fraction even for a whole-number percentage: 37 gives 0.37.
    return m_status ? m_status->disk.usedPercent / 100.0 : 0.0;
}

QString TrayModel::diskDetail() const
{
    if (m_status) {
        const DiskUsage& d = m_status->disk;
        // The purgeable note comes first, so the statfs note appears only when no purgeable space
        // is reported.
        if (d.purgeableBytes > 0)
            return q(L("含约 {0} 可清除 · 立即空闲 {1}", Format::diskBytes(d.purgeableBytes, 1),
                       Format::diskBytes(d.strictFreeBytes, 1)));
        if (d.capacitySource == DiskCapacitySource::statfs)
            return tr("严格空闲口径");
    }
    // Keeps the line's height.
    return QStringLiteral(" ");
}

QString TrayModel::diskTotal() const
{
    return q(L("总共 {0}", Format::diskBytes(m_status ? m_status->disk.totalBytes : int64_t(0), 0)));
}

QString TrayModel::memoryUsage() const
{
    return q(L("使用率：{0}%", m_status ? m_status->memory.usedPercent : 0));
}

double TrayModel::memoryFraction() const
{
    return m_status ? m_status->memory.usedPercent / 100.0 : 0.0;
}

QString TrayModel::memoryUsed() const
{
    return q(L("已用 {0}", Format::bytes(static_cast<double>(m_status ? m_status->memory.usedBytes : 0), 1)));
}

QString TrayModel::cpuTemperature() const
{
    if (m_status && m_status->cpu.temperatureC)
        return q(Format::fixed(*m_status->cpu.temperatureC, 1)) + QStringLiteral("°C");
    return tr("温度不可用");
}

QString TrayModel::cpuTemperatureTip() const
{
    if (m_status && m_status->cpu.temperatureSource == TemperatureSource::unavailable)
        return tr("当前环境无法读取 SMC 温度");
    return {};
}

int TrayModel::cpuUsage() const
{
    return m_status ? m_status->cpu.usagePercent : 0;
}

QString TrayModel::cpuCores() const
{
    const int cores = m_status ? m_status->cpu.coreCount : 0;
    // The wording changes at 80: a usage of 79 reads as normal, 80 as high load.
    return q(cpuUsage() < 80 ? L("{0} 核正常运行", cores) : L("{0} 核负载偏高", cores));
}

std::vector<int> TrayModel::cpuBarValues(const std::optional<CpuStats>& cpu, int usagePercent)
{
    std::vector<int> values = cpu ? cpu->perCore : std::vector<int>{};
    // Without per-core values every bar shows the overall usage. A list longer than cpuBarCount is
    // cut to its first entries, and a shorter one is not padded.
    if (values.empty())
        return std::vector<int>(cpuBarCount, usagePercent);
    if (values.size() > static_cast<size_t>(cpuBarCount))
        values.resize(cpuBarCount);
    return values;
}

double TrayModel::cpuBarHeight(int value)
{
    // Values below 13 are drawn as 12 and values above 100 as 100. So 5 gives 1.56, raised to 1.6,
    // while 50 gives 6.5 and 100 gives 13.
    const int w = std::min(value >= 13 ? value : 12, 100);
    return std::max((13 * w) / 100.0, 1.6);
}

double TrayModel::cpuBarOpacity(int value)
{
    // Idle bars stay visible: 0 gives 0.45, 50 gives 0.725 and 100 gives 1.0.
    return 0.45 + 0.55 * value / 100.0;
}

// ---- presentation: network card ----

QString TrayModel::networkTitle() const
{
    // One text, so each language places the qualifier its own way.
    return m_status && m_status->network.isWifi ? tr("网络（Wi-Fi）") : tr("网络");
}

QString TrayModel::uploadRate() const
{
    if (m_status && m_status->network.rateReady)
        return q(Format::speed(m_status->network.uploadBytesPerSec));
    return tr("测量中…");
}

QString TrayModel::downloadRate() const
{
    if (m_status && m_status->network.rateReady)
        return q(Format::speed(m_status->network.downloadBytesPerSec));
    return tr("测量中…");
}

int TrayModel::speedView() const
{
    // Progress is tested first. Starting a test clears the old result and error, and its end sets
    // at most one of them, so the order of the other two does not matter.
    if (m_speedRunning && m_speedProgress)
        return SpeedProgress;
    if (m_speedResult)
        return SpeedResult;
    if (!m_speedError.isEmpty())
        return SpeedFailed;
    return SpeedNothing;
}

double TrayModel::speedFraction() const
{
    // Clamping keeps the fraction between 0 and 1 whatever the tester reports: 120 gives 1.0.
    return m_speedProgress ? std::clamp(m_speedProgress->percent, 0, 100) / 100.0 : 0.0;
}

QString TrayModel::speedMessage() const
{
    if (m_speedProgress && m_speedProgress->message)
        return q(*m_speedProgress->message);
    return tr("测速中…");
}

QString TrayModel::speedResultLine() const
{
    if (!m_speedResult)
        return {};
    QString line = q(L("测速 ↓ {0} Mbps", Format::fixed(m_speedResult->downloadMbps, 1)));
    // An upload that was not measured is left out rather than shown as a number.
    if (m_speedResult->uploadAvailable)
        line += QStringLiteral(" · ↑ ") + q(Format::fixed(m_speedResult->uploadMbps, 1)) + QStringLiteral(" Mbps");
    return line;
}

QString TrayModel::speedDetailLine() const
{
    if (!m_speedResult)
        return {};
    if (m_speedResult->latencyMs)
        return q(L("延迟 {0} ms · 节点 {1}", *m_speedResult->latencyMs, m_speedResult->endpoint));
    return q(L("节点 {0}", m_speedResult->endpoint));
}

QString TrayModel::speedButtonTitle() const
{
    if (m_speedRunning)
        return tr("停止测速");
    // A failed or cancelled test leaves no result, so the button then offers a first test, not a
    // repeat.
    return m_speedResult ? tr("重新测速") : tr("测试速度");
}

QString TrayModel::speedButtonTip() const
{
    if (m_speedRunning)
        return tr("点击停止测速");
    return tr("测试当前网络带宽（优先 Cloudflare，不可达时回退国内镜像；仅点击时出网）");
}

// ---- presentation: devices card and footer ----

QString TrayModel::deviceCount() const
{
    // Adds volumes and Bluetooth devices: 2 and 3 give 5. Volumes beyond the row limit of
    // showLists() are counted too.
    const int64_t n = m_status ? static_cast<int64_t>(m_status->devices.size()) + m_status->bluetoothCount : 0;
    return q(Lp("{0} 个外设已挂载", n));
}

void TrayModel::showLists()
{
    std::vector<CpuBarRow> bars;
    for (const int v : cpuBarValues(m_status ? std::optional(m_status->cpu) : std::nullopt, cpuUsage()))
        bars.push_back({cpuBarHeight(v), cpuBarOpacity(v)});
    m_cpuBars.assign(std::move(bars));

    std::vector<DeviceRowValue> rows;
    // Only the first maxDeviceRows volumes get a row; before the first snapshot there are none.
    const size_t shown = m_status ? std::min(m_status->devices.size(), static_cast<size_t>(maxDeviceRows)) : 0;
    for (size_t i = 0; i < shown; ++i) {
        const ExternalDevice& d = m_status->devices[i];
        const QString mountPoint = q(d.mountPoint);
        rows.push_back({q(d.id), q(d.name), mountPoint,
                        q(L("(剩余 {0})", Format::bytes(static_cast<double>(d.freeBytes.value_or(0)), 0))),
                        m_ejecting.contains(mountPoint)});
    }
    m_deviceRows.assign(std::move(rows));
}

int TrayModel::bluetoothCount() const
{
    return m_status ? m_status->bluetoothCount : 0;
}

QString TrayModel::bluetoothText() const
{
    const int n = bluetoothCount();
    return n > 0 ? q(Lp("另有 {0} 个蓝牙设备已连接", n)) : QString();
}

QString TrayModel::terminalTip() const
{
    // A hint takes the tooltip's place until its timer or a successful terminal launch clears it.
    return m_hint.isEmpty() ? tr("打开终端窗口") : m_hint;
}

QString TrayModel::newVersionText() const
{
    return m_updateOffer ? q(L("新版本 V{0}", *m_updateOffer)) : QString();
}

} // namespace zelvo::app
