#pragma once

#include <functional>
#include <sys/types.h>

// A throwaway local user for the tests that need someone else on the computer: made with
// useradd when the object is made and removed with userdel when it goes. Only root can make
// one; `available()` says whether it was made.
class SecondUser {
  public:
    SecondUser();
    ~SecondUser();
    SecondUser(const SecondUser&) = delete;
    SecondUser& operator=(const SecondUser&) = delete;

    bool available() const { return made; }
    uid_t uid() const { return userId; }

    // Runs `work` in a child process and returns its id; the child ends when `work` returns.
    // The child is a copy of a process with threads: `work` may only make system calls (no
    // allocation, no locks), and calls becomeUser() when it is to act as this user.
    pid_t fork(const std::function<void()>& work) const;
    // In such a child: drops root for this user and its group; false when that failed.
    bool becomeUser() const;
    // Ends a child started by fork() and waits for it.
    static void end(pid_t child);

  private:
    bool made = false;
    uid_t userId = 0;
    gid_t groupId = 0;
};
