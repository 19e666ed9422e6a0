#pragma once

// The main window in a directory of its own, shown and active, with messages
// captured instead of shown.
#include "app/main_window.h"
#include "app/windows.h"
#include "widgets/message.h"

#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

class Handlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() / "vellacor-app-test" / info->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        QLocale::setDefault(QLocale::c());
        previous_ = setMessageHandler([this](const QString& text) { messages_ << text; });
        windows_ = createWindows(state_);
        form().show();
        form().activateWindow();
        (void)QTest::qWaitForWindowActive(&form());
    }
    void TearDown() override
    {
        setMessageHandler(previous_);
        windows_ = Windows{};
        std::filesystem::current_path(old_);
    }

    Form1& form() { return *windows_.form1; }

    // Types into a box and leaves it for the next one, as a user tabs through.
    void type(QLineEdit* box, const QString& text, QWidget* next)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        next->setFocus();
    }

    void typeAll(const QString& b, const QString& rr, const QString& s, const QString& angle, const QString& repeat)
    {
        type(form().Edit1, b, form().Edit2);
        type(form().Edit2, rr, form().Edit3);
        type(form().Edit3, s, form().Edit4);
        type(form().Edit4, angle, form().Edit5);
        type(form().Edit5, repeat, form().Edit1);
    }

    ProgramState state_;
    Windows windows_;
    QStringList messages_;
    MessageHandler previous_;
    std::filesystem::path dir_, old_;
};
