/*
 * Answers whether the machine is connected from a test check when one is set, otherwise from the
 * platform's network-information backend, loaded on first use.
 */
#include "connectivity.h"

#include <QNetworkInformation>

namespace {

std::function<bool()> &override()
{
    static std::function<bool()> f;
    return f;
}

QNetworkInformation *information()
{
    // Loaded once; when no backend loads, instance() stays null and the answer unknown.
    static const bool loaded = QNetworkInformation::loadDefaultBackend()
        || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    Q_UNUSED(loaded);
    return QNetworkInformation::instance();
}

} // namespace

bool net::isConnected()
{
    if (override())
        return override()();
    QNetworkInformation *info = information();
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability))
        return true;
    // Online, Site, Local and Unknown all count as connected.
    return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

void net::setConnectionCheck(std::function<bool()> check)
{
    override() = std::move(check);
}
