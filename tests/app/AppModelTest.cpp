/*
 * Switches the interface language twice and reads the shared model's title after each switch, so a
 * stale title fails.
 */
#include "AppModel.h"

#include "I18n.h"

#include <gtest/gtest.h>

TEST(AppModel, WindowTitleFollowsTheInterfaceLanguage)
{
    zelvo::I18n::apply(zelvo::AppLanguage::zhHans);
    EXPECT_EQ(zelvo::AppModel::shared().windowTitle().toStdString(), "钧禾 Zov iz");
    zelvo::I18n::apply(zelvo::AppLanguage::en);
    EXPECT_EQ(zelvo::AppModel::shared().windowTitle().toStdString(), "Zelvo Rir Edarede");
}
