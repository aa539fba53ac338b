/*
 * Cuts a grant code out of a loaded page by searching for markers, in the address on the platform
 * road and in the page text on the gateway road. When the address lacks its marker, the outcome
 * stays Nothing.
 */
#include "download/GrantCapture.h"

#include "platform/text/Gbk.h"

namespace vt::download {

namespace {

// 1-based position of the first occurrence, 0 when absent.
qsizetype pos(const QByteArray& s, const char* marker)
{
    return s.indexOf(marker) + 1;
}

// The text from 1-based position start of length len; empty for a length below 1.
QByteArray copy(const QByteArray& s, qsizetype start, qsizetype len)
{
    if (len < 1)
        return {};
    if (start < 1)
        start = 1;
    if (start > s.size())
        return {};
    return s.mid(start - 1, len);
}

} // namespace

QString expiredAccessCodeText()
{
    return QStringLiteral("accessCode已失效，请重新授权！");
}

QString grantCapturedQuestion()
{
    return QStringLiteral("已成功获取授权码，如果还没有申请电子面单请进入下一步，是否继续？");
}

GrantCapture GrantCodeCapture(bool platformInterface, const QString& address, const QString& pageText)
{
    GrantCapture r;
    const QByteArray url = vt::text::toGbk(address);
    if (platformInterface) {
        if (!url.contains("access_token"))
            return r;
        const qsizetype pr = pos(url, "refresh_token");
        // The offset 14 is "refresh_token" plus "=". In "refresh_token=AB&re_expires_in" pr is 1,
        // the value starts at 15 and the length is 17 - 1 - 14 = 2. A missing end marker makes the
        // length negative, which copy turns into an empty part.
        const QByteArray refresh = copy(url, pr + 14, pos(url, "&re_expires_in") - pr - 14);
        const qsizetype pa = pos(url, "access_token");
        const QByteArray access = copy(url, pa + 13, pos(url, "&token_type") - pa - 13);
        r.outcome = GrantCapture::Code;
        r.code = vt::text::fromGbk(access + '&' + refresh);
        return r;
    }
    if (!url.contains("accessCode"))
        return r;
    const QByteArray html = vt::text::toGbk(pageText);
    QByteArray code = copy(html, pos(html, "fe_text').innerHTML='") + 21, html.size());
    const qsizetype end = code.indexOf("';");
    code = end < 0 ? QByteArray() : code.left(end);
    const QString text = vt::text::fromGbk(code);
    // A page without the closing "';" left code empty, so it ends here as Expired too.
    if (text.size() < 30) {
        r.outcome = GrantCapture::Expired;
        return r;
    }
    r.outcome = GrantCapture::Code;
    r.code = text;
    return r;
}

} // namespace vt::download
