#pragma once
// A tea shop's knowledge base for the benchmarks, made like a seller's: shop
// questions in several phrasings, and many distinct products, each with its
// own few questions and its own figures in the answers, near-duplicates among
// them; buyer messages in other phrasings, with questions the shop does not
// hold and small talk among them, each with the answer it should get; and the
// records written as a full-text index and as a knowledge base file.
#include "answer/AnswerChoice.h"
#include "answer/IndexAnalyzer.h"
#include "kb/KnowledgeBase.h"
#include "text/ChineseAnalyzer.h"
#include "text/DictionaryBuilder.h"
#include "text/Segmenter.h"

#include <CLucene.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <cstdio>
#include <random>
#include <vector>

namespace teashop {

using namespace sabeli;

struct Record {
    QString question;  // with "||" keywords
    QString answer;
    int ku;
    int parent;
};

// Products are origin x kind x grade x year or kind of batch: 57,600 names, enough that a
// knowledge base of 300,000 records names each product once.
const QStringList kOrigins{"西湖", "安溪", "武夷", "福鼎", "云南", "洞庭", "黄山", "信阳", "祁门", "六安",
                           "勐海", "易武", "凤凰", "庐山", "蒙顶", "恩施", "都匀", "日照", "崂山", "太平",
                           "英德", "坦洋", "政和", "白沙", "梧州", "雅安", "湄潭", "紫阳", "径山", "宜兴"};
const QStringList kKinds{"龙井", "铁观音", "大红袍", "白牡丹", "普洱", "碧螺春", "毛峰", "毛尖", "红茶", "瓜片",
                         "单丛", "水仙", "肉桂", "寿眉", "银针", "黄芽", "猴魁", "滇红", "岩茶", "茉莉花茶",
                         "六堡", "黑茶", "金骏眉", "正山小种", "乌龙", "白茶饼", "生普", "熟普", "老白茶", "菊花茶"};
const QStringList kGrades{"特级", "一级", "二级", "礼盒", "散装", "罐装", "明前", "雨前"};
const QStringList kYears{"", "新款", "经典", "2023年", "2024年", "春茶", "秋茶", "老树"};

// A question about one product: the ways a buyer and a seller phrase it (the
// first is stored; any may be asked), the keyword a seller may add, and the
// answer, whose %2 and %3 take the product's own figures.
struct Template {
    QStringList phrasings;
    const char *keyword;
    const char *answer;
    int topic;
};
inline const std::vector<Template> &productTemplates() {
    static const std::vector<Template> t{
        {{"%1有货吗", "%1还有库存吗", "%1现在能买到吗", "%1卖完了没有"}, "有货", "%1现货%2件，下午四点前付款当天发货。", 4},
        {{"%1多少钱", "%1什么价格", "%1怎么卖", "%1一盒多少钱"}, "价格", "%1每盒%2元，买三件打九折。", 2},
        {{"%1怎么泡", "%1冲泡方法", "%1用多少度的水泡", "%1第一泡要洗茶吗"}, "冲泡", "%1建议用%2度的水，第一泡%3秒出汤。", 1},
        {{"%1保质期多久", "%1能放多长时间", "%1过期了吗"}, "保质期", "%1密封保存保质期%2个月。", 2},
        {{"%1包邮吗", "%1运费多少", "%1要邮费吗"}, "包邮", "%1满%2元包邮，偏远地区除外。", 5},
        {{"%1是今年的新茶吗", "%1是哪年采的", "%1新不新鲜"}, "新茶", "%1是%2月采制的。", 2},
        {{"%1能退货吗", "%1不喜欢可以退吗", "%1七天无理由吗"}, "退货", "%1未拆封%2天无理由退货。", 3},
        {{"%1有小样吗", "%1可以试喝吗", "%1有试饮装吗"}, "小样", "%1有%2克试饮装，9.9元包邮。", 2},
        {{"%1是哪里产的", "%1产地在哪", "%1是正宗产区的吗"}, "产地", "%1来自核心产区%2号茶园。", 4},
        {{"%1能泡几次", "%1耐泡吗", "%1泡几泡就没味了"}, "耐泡", "%1一般能泡%2次。", 1},
        {{"%1送礼合适吗", "%1适合送人吗", "%1有手提袋吗"}, "送礼", "%1有礼盒装，配手提袋，另加%2元。", 2},
        {{"%1发什么快递", "%1用哪家快递", "%1能发顺丰吗"}, "快递", "%1默认发中通，补%2元发顺丰。", 5},
        {{"%1受潮了怎么办", "%1收到潮了", "%1有点软是不是受潮了"}, "受潮", "%1受潮请拍照联系客服补发。", 3},
        {{"%1和别家有什么区别", "%1为什么比别家贵", "%1跟超市的一样吗"}, "区别", "%1是自家茶园的，可以先买%2克小样对比。", 2},
        {{"%1怎么保存", "%1要放冰箱吗", "%1开封后怎么存"}, "保存", "%1请避光密封保存，%2度以下最好。", 1},
        {{"%1几天能到", "%1多久到货", "%1发货后几天收到"}, "几天到", "%1江浙沪%2天，其他地区%3天。", 5},
        {{"%1有发票吗", "%1能开发票吗", "%1可以开专票吗"}, "发票", "%1可以开电子发票，税点%2。", 2},
        {{"%1可以批发吗", "%1批发价多少", "%1大量买有优惠吗"}, "批发", "%1%2斤起批，八五折。", 6},
        {{"%1口感怎么样", "%1好喝吗", "%1苦不苦"}, "口感", "%1鲜爽回甘，香气能留%2泡。", 4},
        {{"%1会员有折扣吗", "%1老客户有优惠吗", "%1能用积分吗"}, "会员", "%1会员九五折，满%2分九折。", 2},
        {{"%1是手工做的吗", "%1是机器做的吗", "%1纯手工吗"}, "手工", "%1由%2年经验的师傅手工炒制。", 4},
        {{"%1一盒多少克", "%1规格是多少", "%1净含量多少"}, "规格", "%1每盒%2克，分%3小包。", 4},
        {{"%1适合送长辈吗", "%1老人能喝吗", "%1适合给爸妈喝吗"}, "长辈", "%1很适合长辈，每天%2克就够。", 2},
        {{"%1破损了怎么办", "%1盒子压坏了", "%1包装坏了能换吗"}, "破损", "%1破损请拍照，%2小时内补发。", 3},
        {{"%1什么时候补货", "%1什么时候到货", "%1缺货多久"}, "补货", "%1%2天后补货，可以设置到货通知。", 4},
    };
    return t;
}

// Questions about the shop rather than a product, each with its phrasings
// stored as records of one answer.
struct ShopQuestion {
    QStringList phrasings;
    const char *answer;
    int topic;
};
inline const std::vector<ShopQuestion> &shopQuestions() {
    static const std::vector<ShopQuestion> q{
        {{"在吗", "有人吗", "客服在不在"}, "在的，亲，请问有什么可以帮您？", 1},
        {{"几点发货", "今天能发货吗", "什么时候发货"}, "下午四点前付款当天发货，之后的次日发。", 5},
        {{"可以改地址吗", "地址写错了怎么办", "能换收货地址吗"}, "发货前可以改，请把新地址发给客服。", 5},
        {{"可以货到付款吗", "支持货到付款吗"}, "不支持货到付款，可以用花呗分期。", 2},
        {{"店铺有实体店吗", "线下有门店吗", "你们店在哪里"}, "门店在杭州西湖区龙井路，欢迎来喝茶。", 4},
        {{"怎么联系售后", "售后电话多少", "找谁处理售后"}, "点订单里的申请售后，客服一天内处理。", 3},
        {{"可以开公司发票吗", "能开增值税发票吗"}, "可以，请留下公司抬头和税号。", 2},
        {{"有优惠券吗", "能领券吗", "有没有满减"}, "首页可以领满199减20的券。", 2},
        {{"退款多久到账", "退款什么时候到"}, "退款一到三个工作日原路返回。", 3},
        {{"可以定制包装吗", "能印公司标志吗", "企业定制怎么做"}, "五十盒起可以定制礼盒，请联系客服。", 6},
        {{"快递到哪了", "物流怎么不动了", "怎么查物流"}, "订单详情里可以查物流，有问题请留言。", 5},
        {{"孕妇能喝茶吗", "小孩可以喝吗"}, "孕妇和小孩建议少喝淡茶。", 1},
        {{"茶叶有农残吗", "有检测报告吗", "是有机的吗"}, "每批都有检测报告，详情页可以看。", 4},
        {{"可以寄到国外吗", "能发海外吗"}, "暂时只发中国大陆。", 5},
        {{"拍错了怎么办", "可以取消订单吗"}, "未发货可以直接申请退款。", 3},
        {{"有没有茶具", "卖不卖茶杯"}, "店里有盖碗和公道杯，可以搜索茶具。", 4},
    };
    return q;
}

// What buyers ask that no record holds.
const QStringList kStrangers{"你们是厂家吗", "能视频看看茶园吗", "可以刷信用卡吗", "有咖啡卖吗", "老板是哪里人",
                             "能不能便宜二十", "你们招代理吗", "茶叶能减肥吗", "有没有直播", "能帮我写贺卡吗",
                             "晚上几点下班", "可以分开发货吗"};
const QStringList kChatter{"在吗", "好的", "谢谢", "我再看看", "拍下了", "嗯嗯", "能便宜点吗", "哦", "亲"};

inline QString productName(int i) {
    const int kinds = int(kKinds.size()), origins = int(kOrigins.size()), grades = int(kGrades.size());
    const int all = kinds * origins * grades * int(kYears.size());
    // Spread over every part of the name, so that a small shop's products
    // differ in more than their origin. 7919 is prime to the count of names.
    const int p = int((int64_t(i % all) * 7919) % all) + (i / all) * all;
    return kYears[(p / (origins * kinds * grades)) % kYears.size()] + kOrigins[p % origins] +
           kKinds[(p / origins) % kinds] + kGrades[(p / (origins * kinds)) % grades];
}

// A shop's knowledge base of `count` records: the shop questions first, then
// products, each with its own few of the templates (about eight), its own
// figures in the answers, and now and then a second record of another
// phrasing with a slightly different answer, as sellers' bases grow.
struct Shop {
    std::vector<Record> records;
    int products = 0;
    // Per product, which templates it has (bit i: template i).
    std::vector<uint32_t> asked;
};

inline Shop makeShop(int count) {
    Shop shop;
    shop.records.reserve(size_t(count));
    std::mt19937 rng(20261217u);
    const auto &templates = productTemplates();
    for (const ShopQuestion &q : shopQuestions())
        for (const QString &p : q.phrasings)
            if (shop.records.size() < size_t(count))
                shop.records.push_back({p, QString::fromUtf8(q.answer), 0, q.topic});
    while (shop.records.size() < size_t(count)) {
        const QString product = productName(shop.products++);
        uint32_t mask = 0;
        const int wanted = 4 + int(rng() % 9);
        for (int k = 0; k < wanted; ++k)
            mask |= 1u << (rng() % templates.size());
        shop.asked.push_back(mask);
        for (size_t i = 0; i < templates.size() && shop.records.size() < size_t(count); ++i) {
            if (!(mask & (1u << i)))
                continue;
            const Template &t = templates[i];
            QString question = t.phrasings.first().arg(product);
            if (rng() % 3 == 0)
                question += QStringLiteral("||") + QString::fromUtf8(t.keyword);
            QString answer = QString::fromUtf8(t.answer);
            answer.replace(QLatin1String("%1"), product)
                .replace(QLatin1String("%2"), QString::number(2 + rng() % 98))
                .replace(QLatin1String("%3"), QString::number(2 + rng() % 9));
            const int ku = t.topic == 6 ? 1 : 0;
            shop.records.push_back({question, answer, ku, t.topic});
            if (rng() % 20 == 0 && shop.records.size() < size_t(count))
                shop.records.push_back({t.phrasings[1].arg(product), answer + QStringLiteral("以页面为准。"), ku, t.topic});
        }
    }
    return shop;
}

inline std::vector<Record> makeRecords(int count) {
    return makeShop(count).records;
}

// A buyer message and the answer it should get (empty: none in the shop).
struct Message {
    QString text;
    QString answer;
};

// Buyer messages to a shop: most ask about its products in any phrasing,
// some ask it a shop question, some ask about a product what the shop does
// not hold or about products it does not sell, and some are small talk.
inline std::vector<Message> makeMessages(const Shop &shop, int count, std::mt19937 &rng) {
    static const QStringList openers{"", "亲，", "你好，", "请问", "老板，", "我想问下"};
    static const QStringList closers{"", "？", "呢", "啊", "?", "，谢谢", "呀"};
    const auto &templates = productTemplates();
    const auto &questions = shopQuestions();
    auto dress = [&](const QString &q) {
        return openers[int(rng() % openers.size())] + q + closers[int(rng() % closers.size())];
    };
    // The answer of a product's template, as stored.
    QHash<QString, QString> answerOf;
    for (const Record &r : shop.records)
        answerOf.insert(r.question.section(QStringLiteral("||"), 0, 0), r.answer);
    std::vector<Message> out;
    for (int i = 0; i < count; ++i) {
        const unsigned kind = rng() % 20;
        if (kind < 3) {  // small talk
            out.push_back({kChatter[int(rng() % kChatter.size())], {}});
        } else if (kind < 5) {  // a shop question
            const ShopQuestion &q = questions[rng() % questions.size()];
            out.push_back({dress(q.phrasings[int(rng() % q.phrasings.size())]), QString::fromUtf8(q.answer)});
        } else if (kind < 6) {  // nothing the shop holds
            out.push_back({dress(kStrangers[int(rng() % kStrangers.size())]), {}});
        } else {  // a product
            const int p = shop.products > 0 ? int(rng() % unsigned(shop.products)) : 0;
            // Buyers mostly ask what the shop's pages invite them to ask.
            size_t t = rng() % templates.size();
            if (rng() % 4 != 0 && p < int(shop.asked.size()))
                while (!(shop.asked[size_t(p)] & (1u << t)))
                    t = rng() % templates.size();
            // 6: a product the shop does not sell, named much like one it does.
            const QString product = kind == 6 ? QStringLiteral("进口") + productName(p) : productName(p);
            const bool held = kind != 6 && p < int(shop.asked.size()) && (shop.asked[size_t(p)] & (1u << t));
            const QStringList &phrasings = templates[t].phrasings;
            // Half ask in the words the seller stored (sellers store what buyers ask).
            const QString text = phrasings[rng() % 2 ? 0 : int(rng() % phrasings.size())].arg(product);
            out.push_back({dress(text), held ? answerOf.value(phrasings.first().arg(product)) : QString()});
        }
    }
    return out;
}

// Of the messages answered (`given`: the plain answer sent, empty when
// none), the share sent and the share of those that were right.
struct Sent {
    int sent = 0, right = 0, total = 0;
    double share() const { return total ? double(sent) / total : 0; }
    double precision() const { return sent ? double(right) / sent : 0; }
};
inline void count(Sent &s, const Message &m, const QString &given) {
    ++s.total;
    if (given.isEmpty())
        return;
    ++s.sent;
    // A near-duplicate's answer says the same and adds a line.
    if (!m.answer.isEmpty() && given.trimmed().startsWith(m.answer.trimmed()))
        ++s.right;
}

inline QStringList textsOf(const std::vector<Message> &messages) {
    QStringList out;
    for (const Message &m : messages)
        out << m.text;
    return out;
}

inline void writeIndex(const QString &folder, const std::vector<Record> &records, Lexicon &lexicon) {
    using lucene::document::Document;
    using lucene::document::Field;
    QDir().mkpath(folder);
    ChineseAnalyzer analyzer(lexicon);
    const QByteArray path = folder.toLocal8Bit();
    lucene::index::IndexWriter writer(path.constData(), &analyzer, true);
    writer.setMergeFactor(1000);
    writer.setMaxBufferedDocs(1000);
    writer.setMaxFieldLength(10000);
    auto add = [](Document &doc, const wchar_t *name, const QString &value, int flags) {
        const std::wstring w = value.toStdWString();
        doc.add(*new Field(name, w.c_str(), flags));
    };
    const int text = int(Field::STORE_YES) | int(Field::INDEX_TOKENIZED);
    const int word = int(Field::STORE_YES) | int(Field::INDEX_UNTOKENIZED);
    int id = 0;
    for (const Record &r : records) {
        const QStringList pieces = r.question.split(QStringLiteral("||"), Qt::SkipEmptyParts);
        QString keywords;
        for (qsizetype i = 1; i < pieces.size(); ++i)
            keywords += pieces[i] + QLatin1Char(' ');
        Document doc;
        add(doc, L"question", pieces.value(0), text);
        add(doc, L"answer", r.answer, text);
        if (!keywords.isEmpty())
            add(doc, L"keyword", keywords, int(Field::STORE_NO) | int(Field::INDEX_TOKENIZED));
        add(doc, L"id", QString::number(++id), word);
        add(doc, L"ku", QString::number(r.ku), word);
        add(doc, L"parent", QString::number(r.parent), word);
        writer.addDocument(&doc);
    }
    const char *topics[] = {"", "你好 在吗 客服", "价格 优惠 发票 小样", "退货 破损 受潮", "有货 补货 规格",
                            "快递 包邮 几天到", "批发 团购"};
    for (int t = 1; t <= 6; ++t) {
        Document doc;
        add(doc, L"topic", QString::fromUtf8(topics[t]), int(Field::STORE_NO) | int(Field::INDEX_TOKENIZED));
        add(doc, L"topicid", QString::number(t), word);
        writer.addDocument(&doc);
    }
    writer.optimize();
    writer.close();
}

inline QString findDictionary(const QStringList &args, QTemporaryDir &temp) {
    if (!args.isEmpty())
        return args.first();
    const QString env = qEnvironmentVariable("SABELI_DICT");
    if (!env.isEmpty())
        return env;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../data/dict.db");
    if (QFileInfo(beside).isFile())
        return beside;
    const QString made = temp.filePath(QStringLiteral("dict.db"));
    const DictionaryBuildResult r =
        buildDictionary(QStringLiteral("/usr/lib/python3/dist-packages/jieba/dict.txt"), made);
    if (!r.ok)
        std::fprintf(stderr, "no dictionary (%s): Chinese is cut into single characters\n", qPrintable(r.error));
    return made;
}

// The lexicon the benchmarks cut with: the dictionary found as above,
// opened; without one, Chinese is cut into single characters.
inline void openLexicon(Lexicon &lexicon, const QStringList &args, QTemporaryDir &temp) {
    lexicon.dictionary.setFile(findDictionary(args, temp));
    try {
        lexicon.dictionary.openDictionary();
        lexicon.dictionary.setReady(true);
    } catch (const DictionaryError &e) {
        std::fprintf(stderr, "dictionary: %s\n", e.what());
    }
}

inline TextTools textToolsOf(Lexicon &lexicon) {
    TextTools tools;
    tools.wordListOf = [&lexicon](const QString &t) { return segmentText(t, lexicon); };
    tools.newAnalyzer = [&lexicon] { return IndexAnalyzer::make<ChineseAnalyzer>(lexicon); };
    return tools;
}

// The same records in a knowledge base file, for the ranked engine to read.
inline bool writeKnowledgeBase(KnowledgeBase &kb, const QString &file, const std::vector<Record> &records) {
    if (!kb.openLocal(file))
        return false;
    kb.beginBatch();
    // Topics first: replacing a seeded topic deletes its records.
    const char *topics[] = {"", "你好 在吗 客服", "价格 优惠 发票 小样", "退货 破损 受潮", "有货 补货 规格",
                            "快递 包邮 几天到", "批发 团购"};
    for (int t = 1; t <= 6; ++t) {
        kb.deleteTopic(t);
        kb.insertTopicWithId(t, QStringLiteral("topic%1").arg(t), QString::fromUtf8(topics[t]), t == 6 ? 1 : 0);
    }
    for (const Record &r : records)
        kb.insertImportedQuestion(r.question, r.answer, r.parent, r.ku);
    return kb.endBatch();
}

} // namespace teashop
