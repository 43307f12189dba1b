#pragma once

#include <QStringList>
#include <functional>

class InstanceServer;
class Program;

// What the running instance does with a start handed over to it, by first argument. This is
// the one place that maps a switch to its handler. `showWindow` opens the window of a normal
// start; none in a program without one.
void serveHandedSwitches(InstanceServer& server, Program& program,
                         std::function<void()> showWindow);

// The arguments as a later start hands them over: the paths of "/Restaurar" made absolute in
// the handing process's working folder, since the running instance has a folder of its own;
// "/Backup" says whether the handing process writes to a terminal, for its progress lines.
QStringList argumentsToHand(const QStringList& arguments);
