/*
 * Matches the titles of a spreadsheet's header row to order columns by the words they contain.
 * guessColumns runs each title through a fixed series of rules in which a later match replaces an
 * earlier one, so the order of the rules decides ties. The two mapping lists pair the names shown
 * to the user with the columns behind them.
 */
#include "transfer/ColumnGuess.h"

#include "platform/text/Gbk.h"

namespace vt::transfer {

const QStringList& mappingDisplayNames()
{
    static const QStringList names = {
        "收件人", "地址", "省", "市", "区县", "具体地址", "电话", "手机", "固话", "品名", "规格", "单价", "数量", "订单号",
        "代收金额", "付款总额", "单位名称", "邮编", "运费", "商家编码", "买家ID", "快递单号", "快递公司", "店铺名称",
        "买家留言", "发件人姓名", "发件人电话", "备注"};
    return names;
}

// Runs parallel to mappingDisplayNames: the same index must mean the same thing in both, as with 市
// and 城市. Add, remove or move entries in both together.
const QStringList& mappingColumns()
{
    static const QStringList columns = {
        "姓名", "地址", "省", "城市", "区", "详细地址", "电话", "手机", "固话", "品名", "规格", "单价", "数量", "订单号",
        "代收金额", "付款总额", "单位名称", "邮编", "运费", "商家编码", "昵称", "快递单号", "快递", "店铺", "买家留言",
        "sendname", "sendphone", "卖家备注"};
    return columns;
}

ColumnGuess guessColumns(const QStringList& headerRow)
{
    ColumnGuess g;
    // Carries over from title to title: once one names 省, 市, 区 or 县, an address title counts as
    // the detailed part. 省, 市, 地址 ends in 详细地址, while 地址 on its own, or ahead of them, gives 地址.
    bool region = false;
    for (const QString& t : headerRow) {
        if (t.isEmpty())
            break;
        auto has = [&t](const char* w) { return t.contains(QString::fromUtf8(w)); };
        auto any = [&has](std::initializer_list<const char*> ws) {
            for (const char* w : ws)
                if (has(w))
                    return true;
            return false;
        };
        QString column, display;
        // Overwrites what an earlier rule chose. 发件人电话 first becomes 电话 and ends as sendphone by
        // the last rule.
        auto take = [&](const char* c, const char* d) {
            column = QString::fromUtf8(c);
            display = QString::fromUtf8(d);
        };
        // Six GBK bytes are three Chinese characters, so 收件人 and 收货人 match but 收件人手机, at ten
        // bytes, doesn't.
        if ((has("收") && has("人") && vt::text::gbkLength(t) == 6) || (has("姓名") && !has("代理商")))
            take("姓名", " => 收件人");
        if (has("省")) {
            take("省", " => 省");
            region = true;
        }
        if (has("市")) {
            take("城市", " => 市");
            region = true;
        }
        if (any({"区", "县"})) {
            take("区", " => 区县");
            region = true;
        }
        if ((has("地址") || t == QStringLiteral("街道")) && !any({"发票", "邮箱"})) {
            if (region)
                take("详细地址", " => 具体地址");
            else
                take("地址", " => 地址");
        }
        if (has("手机") && !has("订单"))
            take("手机", " => 手机");
        if (any({"座机", "固话"}))
            take("固话", " => 固话");
        if (has("电话") && !has("发票"))
            take("电话", " => 电话");
        if (has("单位") && !has("发票"))
            take("单位名称", " => 单位名称");
        if (any({"邮编", "邮政编码"}))
            take("邮编", " => 邮编");
        if ((has("品") && has("名")) || has("宝贝") || t == QStringLiteral("商品") || any({"货品标题", "物品类型"}))
            take("品名", " => 品名");
        if (any({"规格", "型号", "属性", "SKU"}))
            take("规格", " => 规格");
        if (any({"单价", "价格", "京东价"})) {
            take("单价", " => 单价");
            // Set for the whole sheet, and kept even if a later rule gives this title another
            // column.
            if (has("京东价"))
                g.channel = QStringLiteral("JD");
        }
        if (any({"数量", "总数"}))
            take("数量", " => 数量");
        if (any({"运费", "邮费"}))
            take("运费", " => 运费");
        // 邮政 is excluded so that 邮政编码 keeps the 邮编 it got above.
        if ((has("商品") && any({"编号", "ID"})) || (has("编码") && !has("邮政")))
            take("商家编码", " => 商家编码");
        if (has("订单") && has("号") && !has("微商"))
            take("订单号", " => 订单号");
        if (has("代收"))
            take("代收金额", " => 代收金额");
        if ((has("付款") && has("额")) || any({"销售金额", "总金额", "实收金额", "实付款", "结算金额"}))
            take("付款总额", " => 付款总额");
        if (any({"买家ID", "下单帐号", "昵称", "买家会员名", "用户名"}))
            take("昵称", " => 买家ID");
        if (has("留言"))
            take("买家留言", " => 买家留言");
        if (has("备注") && !has("等级"))
            take("卖家备注", " => 备注");
        if (any({"物流单号", "运单号", "快递单号", "面单号"}))
            take("快递单号", " => 快递单号");
        if (any({"物流公司", "快递公司"}) && !has("单号"))
            take("快递", " => 快递公司");
        if (has("店铺名称"))
            take("店铺", " => 店铺名称");
        // The contact words are excluded so that 发件人地址 isn't taken for the sender's name.
        if ((any({"发件人", "寄件人", "发货人"}) && !any({"手机", "电话", "地址", "固话", "座机"}))
            || any({"发件人姓名", "寄件人姓名"}))
            take("sendname", " =>发件人姓名");
        if (any({"发件人电话", "寄件人电话", "发件人手机", "寄件人手机", "寄件电话", "发件电话", "发货电话"}))
            take("sendphone", " =>发件人电话");
        // One entry goes into each list per title, matched or not, so an index in either is the
        // spreadsheet column's. Two titles may get the same column.
        g.columns << column;
        g.lines << t + (column.isEmpty() ? QStringLiteral(" =>") : display);
    }
    return g;
}

} // namespace vt::transfer
