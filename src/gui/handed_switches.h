#pragma once

class InstanceServer;
class TFormPrincipal;

// What the running instance does with a start handed over to it, by first argument. This is
// the one place that maps a switch to its handler.
void serveHandedSwitches(InstanceServer& server, TFormPrincipal& form);
