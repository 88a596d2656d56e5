// Finds a control of a test window by its object name; a missing one ends
// the test run at once, naming the control, instead of a null dereference.
#pragma once

#include <QWidget>

template <typename T>
T* FindControl(const QWidget& window, const char* name)
{
    auto* control = window.findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr)
        qFatal("no control named %s", name);
    return control;
}
