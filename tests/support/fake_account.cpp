/*
 * Each asynchronous action appends its name to `calls` and completes. QCoro tasks start eagerly,
 * so the entry is there as soon as the call returns, awaited or not. The remaining methods run a
 * stored callback in place, before control goes back to the test.
 */
#include "support/fake_account.h"

namespace trelbo {

QCoro::Task<> FakeAccount::beginSignIn()
{
    calls.append(QStringLiteral("beginSignIn"));
    co_return;
}

QCoro::Task<> FakeAccount::beginPairing(bool chooseStore)
{
    calls.append(chooseStore ? QStringLiteral("beginPairing true") : QStringLiteral("beginPairing false"));
    co_return;
}

QCoro::Task<> FakeAccount::signOut()
{
    calls.append(QStringLiteral("signOut"));
    co_return;
}

QCoro::Task<> FakeAccount::deleteAccount()
{
    calls.append(QStringLiteral("deleteAccount"));
    co_return;
}

void FakeAccount::deliver(const Order& order, qint64 cursor)
{
    if (m_onAlert)
        m_onAlert(order, cursor);
}

void FakeAccount::fireDeleted()
{
    if (m_onDeleted)
        m_onDeleted();
}

void FakeAccount::fireUpdateRequired()
{
    if (m_onUpdateRequired)
        m_onUpdateRequired();
}

void FakeAccount::fireActivate()
{
    if (m_onActivate)
        m_onActivate();
}

} // namespace trelbo
