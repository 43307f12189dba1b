#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

// The control named `name` among the children of `window`, as tests reach the window's
// controls: by their object names. Throws (failing the test) when there is none of that type.
template <typename Control> Control* controlNamed(const QObject& window, const char* name) {
    auto* found = window.findChild<Control*>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("no control named ") + name);
    return found;
}
