#pragma once

// Root reads and writes whatever a file's mode says. While this lives, the
// calling thread (and each program it starts) has no rights beyond the mode
// bits: as root, the capabilities that override them are taken away and a
// started program does not get them back. For another user it does nothing,
// as the mode bits hold anyway. Elsewhere it does nothing.
#ifndef __linux__
class TWithoutFileRights
{
public:
    bool Ok() const { return true; }
};
#else
#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

class TWithoutFileRights
{
public:
    TWithoutFileRights()
    {
        if (::geteuid() != 0)
            return;
        m_bits = ::prctl(PR_GET_SECUREBITS);
        if (m_bits < 0 || ::syscall(SYS_capget, &m_head, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH);
        if (::prctl(PR_SET_SECUREBITS, m_bits | SECBIT_NOROOT) != 0)
            return;
        m_changed = true;
        m_ok = ::syscall(SYS_capset, &m_head, lowered) == 0;
    }
    ~TWithoutFileRights()
    {
        if (!m_changed)
            return;
        ::syscall(SYS_capset, &m_head, m_saved);
        ::prctl(PR_SET_SECUREBITS, m_bits);
    }
    TWithoutFileRights(const TWithoutFileRights&) = delete;
    TWithoutFileRights& operator=(const TWithoutFileRights&) = delete;

    // False when root's rights could not be taken away.
    bool Ok() const { return ::geteuid() != 0 || m_ok; }

private:
    __user_cap_header_struct m_head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    int m_bits = 0;
    bool m_changed = false;
    bool m_ok = false;
};
#endif
