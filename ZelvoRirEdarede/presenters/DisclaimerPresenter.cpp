/*
 * Fills the disclaimer modal with the terms in the current language and passes the user's answer
 * on to the application model. The texts are translated at the moment disclaimerSections runs, so
 * the constructor builds the rows once and every language change builds them again. Showing the
 * terms needs no model, but accepting, declining and opening a page do.
 */
#include "presenters/DisclaimerPresenter.h"
#include "presenters/SettingsRules.h"

#include "model/LanguageManager.h"

#include "text/I18n.h"

namespace zelvo::app {

std::vector<std::pair<std::string, std::string>> disclaimerSections()
{
    return {
        {L("一、软件性质"),
         L("钧禾 Zov iz（以下简称「本软件」）是在你的电脑上本地运行的系统维护工具，提供系统清理、文件清理、应用卸载与状态监测等功能。")},
        {L("二、操作由你确认"),
         L("所有清理、卸载与移到废纸篓的操作，都只在你查看列表并确认后执行。请在执行前核对所选内容，并自行备份重要数据。")},
        {L("三、安全措施与局限"),
         L("本软件在删除前会进行多层安全校验，跳过系统文件与受保护的位置，并在本机写入审计日志；但任何工具都无法保证在所有环境下完全无误。除移到废纸篓的文件外，删除后通常无法恢复。")},
        {L("四、责任限制"),
         L("本软件按「现状」提供。在适用法律允许的最大范围内，对于因使用或无法使用本软件造成的数据丢失、应用异常、业务中断或其他间接损失，开发者不承担责任；开发者的赔偿总额以你为本软件实际支付的金额为限。")},
        {L("五、第三方应用"),
         L("本软件与操作系统及桌面环境的开发者、被清理或卸载的第三方应用均无关联。清理第三方应用的缓存后，它们可能需要重新登录或重新下载数据。")},
        {L("六、数据与隐私"),
         L("本软件的数据只保存在本机，不上传；联网仅限你主动测速、检查更新与下载更新。详见官网的隐私政策。")},
        {L("七、条款效力"),
         L("点击「同意并进入」即表示你已阅读、理解并同意本条款及官网的用户协议与隐私政策；如不同意，请点击「不同意并退出」并停止使用本软件。条款更新后会再次请你确认。")},
    };
}

DisclaimerPresenter::DisclaimerPresenter(QObject* parent) : PresenterBase(parent), m_siteRoot(legalSiteRoot())
{
    showSections();
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, &DisclaimerPresenter::showSections);
}

void DisclaimerPresenter::showSections()
{
    std::vector<DisclaimerSection> rows;
    for (const auto& [title, body] : disclaimerSections())
        rows.push_back({QString::fromStdString(title), QString::fromStdString(body)});
    // The list object stays the same and only its rows change, because QML holds its pointer
    // through a constant property.
    m_sections.assign(std::move(rows));
}

bool DisclaimerPresenter::openLegalPage(const QString& page)
{
    // The address is worked out on each call, so it follows the language of that moment. When
    // there is none, nothing is opened.
    const auto url = legalPageURL(m_siteRoot, page.toStdString(), I18n::language());
    if (!url)
        return false;
    return model().openExternal(QString::fromStdString(*url));
}

void DisclaimerPresenter::decline() { model().quitApplication(); }

void DisclaimerPresenter::accept() { model().acceptDisclaimer(); }

} // namespace zelvo::app
