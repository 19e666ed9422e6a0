#pragma once

#include "widgets/message.h"

#include <QLocale>

#include <utility>

// The program's messages go to `handler` while the object lives; the handler
// before comes back however the scope is left (a failed ASSERT returns early).
class ScopedMessageHandler {
public:
    explicit ScopedMessageHandler(MessageHandler handler) : previous_(setMessageHandler(std::move(handler))) {}
    ~ScopedMessageHandler() { setMessageHandler(previous_); }
    ScopedMessageHandler(const ScopedMessageHandler&) = delete;
    ScopedMessageHandler& operator=(const ScopedMessageHandler&) = delete;

private:
    MessageHandler previous_;
};

// Qt's default locale set to `locale` while the object lives, and back after.
class ScopedDefaultLocale {
public:
    explicit ScopedDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~ScopedDefaultLocale() { QLocale::setDefault(saved_); }
    ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
    ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

private:
    QLocale saved_;
};
