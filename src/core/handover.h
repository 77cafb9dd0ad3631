#pragma once
// What crosses threads through Qt's queues, made visible to
// ThreadSanitizer. A queued call (QMetaObject::invokeMethod with
// Qt::QueuedConnection) or a QtConcurrent::run task stores its functor on the
// heap on one thread and runs it on another; a QFuture's result is made on a
// pool thread and taken on the owner's. Qt orders these with its own mutexes,
// which ThreadSanitizer cannot see in a Qt not built for it, so it would take
// every such hand-over for a race (or, suppressed wholesale, miss the real
// ones beside it).
//
// HandedOver<T> holds the functor or the result. Every use of it (made,
// copied, moved, called, taken from) first accepts the last announcement on
// it and announces itself when done; its destruction accepts. So the tool
// sees exactly the ordering the queue gives: what the sending thread did
// before handing the object over, and nothing it does afterwards; and the
// thread that frees it (Qt drops the last reference to a queued functor on
// whichever thread comes last) after the thread that called it.
//
//     QMetaObject::invokeMethod(receiver, handedOver([...] { ... }), Qt::QueuedConnection);
//     QtConcurrent::run(handedOver([...] { return HandedOver<Plan>(plan(...)); }));
#include "core/platform.h"

#include <type_traits>
#include <utility>

namespace quenzal {

template <typename T> class HandedOver
{
public:
    HandedOver()
        : m_value()
    {
        announce();
    }
    explicit HandedOver(T value)
        : m_value(std::move(value))
    {
        announce();
    }
    HandedOver(HandedOver &&other)
        : m_value((other.accept(), std::move(other.m_value)))
    {
        other.announce();
        announce();
    }
    HandedOver(const HandedOver &other)
        : m_value((other.accept(), other.m_value))
    {
        other.announce();
        announce();
    }
    HandedOver &operator=(HandedOver &&other)
    {
        Use mine(*this), theirs(other);
        m_value = std::move(other.m_value);
        return *this;
    }
    HandedOver &operator=(const HandedOver &other)
    {
        Use mine(*this), theirs(other);
        m_value = other.m_value;
        return *this;
    }
    ~HandedOver() { accept(); }

    T take()
    {
        Use use(*this);
        return std::move(m_value);
    }

    template <typename... Args> decltype(auto) operator()(Args &&...args)
    {
        Use use(*this);
        return m_value(std::forward<Args>(args)...);
    }

private:
    // One use: accepts on the way in, announces on the way out (after a
    // call's or a take's result is made).
    class Use
    {
    public:
        explicit Use(const HandedOver &h)
            : m_h(h)
        {
            m_h.accept();
        }
        ~Use() { m_h.announce(); }
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;

    private:
        const HandedOver &m_h;
    };

    void announce() const { announceHandOver(this); }
    void accept() const { acceptHandOver(this); }

    T m_value;
};

template <typename F> HandedOver<std::decay_t<F>> handedOver(F &&f)
{
    return HandedOver<std::decay_t<F>>(std::forward<F>(f));
}

} // namespace quenzal
