/*
 * Checks both directions of orv::DataExchange. Built with false, it loads a value into a widget;
 * built with true, it saves the widget's contents back into the value. A save that cannot parse
 * its input is reported by Failed() and by a message box.
 */
#include "common/TestSupport.h"
#include "platform/DataExchange.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

TEST(DataExchange, ComboPrefixSelectIsCaseInsensitiveAndSaveCopiesFullText) {
    QComboBox combo;
    combo.addItems({"Line In 392", "Line In 440", "Microphone"});
    // The case-insensitive prefix "line in 4" matches only "Line In 440", so index 1 is selected
    // and "Line In 392" is passed over.
    QString value = "line in 4";
    orv::DataExchange(false).CBString(&combo, value);
    EXPECT_EQ(combo.currentIndex(), 1);
    orv::DataExchange(true).CBString(&combo, value);
    EXPECT_EQ(value, "Line In 440");

    // An empty value selects nothing (index -1); it does not match the first item through its
    // empty prefix.
    value.clear();
    orv::DataExchange(false).CBString(&combo, value);
    EXPECT_EQ(combo.currentIndex(), -1);

    value = "Nothing like it";
    orv::DataExchange(false).CBString(&combo, value);
    EXPECT_EQ(combo.currentIndex(), -1);
    // With no item selected, the save writes an empty string.
    orv::DataExchange(true).CBString(&combo, value);
    EXPECT_TRUE(value.isEmpty());
}

TEST(DataExchange, RadioGroupIndex) {
    QRadioButton a;
    QRadioButton b;
    int index = 1;
    orv::DataExchange(false).Radio({&a, &b}, index);
    EXPECT_FALSE(a.isChecked());
    EXPECT_TRUE(b.isChecked());
    // The save overwrites whatever the index held, so -7 becomes 1, the checked button's position.
    index = -7;
    orv::DataExchange(true).Radio({&a, &b}, index);
    EXPECT_EQ(index, 1);
}

TEST(DataExchange, DoublesShowFifteenDigitsAndLettersAreRefused) {
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    dialog.show();
    double value = 440.0;
    orv::DataExchange(false).Text(edit, value);
    EXPECT_EQ(edit->text(), "440");
    // 0.1 + 0.2 is not exactly 0.3 in binary; fifteen significant digits print it as "0.3".
    value = 0.1 + 0.2;
    orv::DataExchange(false).Text(edit, value);
    EXPECT_EQ(edit->text(), "0.3");

    // Surrounding spaces are accepted by the parse.
    edit->setText(" 442.5 ");
    orv::DataExchange save(true);
    save.Text(edit, value);
    EXPECT_FALSE(save.Failed());
    EXPECT_DOUBLE_EQ(value, 442.5);

    edit->setText("abc");
    orv::test::MessageBoxWatcher watcher;
    orv::DataExchange bad(true);
    bad.Text(edit, value);
    EXPECT_TRUE(bad.Failed());
    // A failed parse leaves the value as it was.
    EXPECT_DOUBLE_EQ(value, 442.5);
    ASSERT_EQ(watcher.Texts().size(), 1);
    EXPECT_EQ(watcher.Texts().front(), "Please enter a number.");
}

} // namespace
