/*
 * Maps each kind of network failure to a fixed sentence, with the library's own text added in
 * full-width brackets when there is one.
 */
#include "platform/net/NetFailure.h"

namespace vt::net {

QString failureText(NetFailure kind)
{
    switch (kind) {
    case NetFailure::HostNotFound: return QStringLiteral("找不到服务器，请检查网络是否已连接。");
    case NetFailure::Refused: return QStringLiteral("服务器拒绝连接，请稍后再试。");
    case NetFailure::NoConnection: return QStringLiteral("无法连接到服务器，请检查网络是否已连接。");
    case NetFailure::TimedOut: return QStringLiteral("连接服务器超时，请检查网络后再试。");
    case NetFailure::Interrupted: return QStringLiteral("与服务器的连接中断，请稍后再试。");
    case NetFailure::Secure: return QStringLiteral("与服务器的安全连接失败。");
    case NetFailure::BadAddress: return QStringLiteral("服务器地址不正确。");
    case NetFailure::Cancelled: return QStringLiteral("请求已取消。");
    // Leaves the switch to share the general sentence below. Having no default lets compilers warn
    // when a new kind is not handled here.
    case NetFailure::Other: break;
    }
    return QStringLiteral("网络请求失败，请检查网络后再试。");
}

QString failureText(NetFailure kind, const QString& detail)
{
    const QString text = failureText(kind);
    return detail.isEmpty() ? text : text + QStringLiteral("（") + detail + QStringLiteral("）");
}

} // namespace vt::net
