#pragma once
// A tea shop's knowledge base for the benchmarks: origin x kind x grade
// products, each asked about with the same question templates; buyer
// messages made from the same templates with small talk among them; and the
// records written as a full-text index and as a knowledge base file.
#include "answer/AnswerChoice.h"
#include "kb/KnowledgeBase.h"
#include "text/ChineseAnalyzer.h"
#include "text/DictionaryBuilder.h"
#include "text/Segmenter.h"

#include <CLucene.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

const QStringList kOrigins{"西湖", "安溪", "武夷", "福鼎", "云南", "洞庭", "黄山", "信阳", "祁门", "六安"};
const QStringList kKinds{"龙井", "铁观音", "大红袍", "白牡丹", "普洱", "碧螺春", "毛峰", "毛尖", "红茶", "瓜片"};
const QStringList kGrades{"特级", "一级", "二级", "礼盒"};
struct Template {
    const char *question;
    const char *keyword;
    const char *answer;
    int topic;
};
const Template kTemplates[] = {
    {"%1有货吗", "有货", "%1现货充足，下午四点前付款当天发货。", 4},
    {"%1多少钱", "价格", "%1的价格请看宝贝页面，买三件打九折。", 2},
    {"%1怎么泡", "冲泡", "%1建议用85度的水，第一泡十秒出汤。", 1},
    {"%1保质期多久", "保质期", "%1密封保存保质期十八个月。", 2},
    {"%1包邮吗", "包邮", "%1满59元包邮，偏远地区除外。", 5},
    {"%1是今年的新茶吗", "新茶", "%1是今年春天采制的新茶。", 2},
    {"%1能退货吗", "退货", "%1未拆封七天无理由退货。", 3},
    {"%1有小样吗", "小样", "%1有十克试饮装，9.9元包邮。", 2},
    {"%1是哪里产的", "产地", "%1来自核心产区，包装上有产地标识。", 4},
    {"%1能泡几次", "耐泡", "%1一般能泡五到七次。", 1},
    {"%1送礼合适吗", "送礼", "%1有礼盒装，配手提袋。", 2},
    {"%1发什么快递", "快递", "%1默认发中通，可以补差价发顺丰。", 5},
    {"%1受潮了怎么办", "受潮", "%1受潮请拍照联系客服补发。", 3},
    {"%1和别家有什么区别", "区别", "%1是自家茶园的，可以先买小样对比。", 2},
    {"%1怎么保存", "保存", "%1请避光密封保存，绿茶放冰箱。", 1},
    {"%1几天能到", "几天到", "%1江浙沪一到两天，其他地区三到四天。", 5},
    {"%1有发票吗", "发票", "%1可以开电子普通发票。", 2},
    {"%1可以批发吗", "批发", "%1两斤起批，八五折。", 6},
    {"%1口感怎么样", "口感", "%1鲜爽回甘，香气持久。", 4},
    {"%1会员有折扣吗", "会员", "%1会员九五折，金卡九折。", 2},
    {"%1是手工做的吗", "手工", "%1特级是手工炒制的。", 4},
    {"%1一斤多少克装", "规格", "%1有五十克和一百二十五克两种规格。", 4},
    {"%1适合送长辈吗", "长辈", "%1很适合送长辈，礼盒大方。", 2},
    {"%1破损了怎么办", "破损", "%1破损请拍照，我们补发。", 3},
    {"%1什么时候补货", "补货", "%1七到十天补货，可以设置到货通知。", 4},
};

inline QString productName(int i) {
    return kOrigins[i % 10] + kKinds[(i / 10) % 10] + kGrades[(i / 100) % 4];
}

inline std::vector<Record> makeRecords(int count) {
    std::vector<Record> out;
    out.reserve(size_t(count));
    const int templates = int(std::size(kTemplates));
    for (int i = 0; out.size() < size_t(count); ++i) {
        const Template &t = kTemplates[i % templates];
        const QString product = productName(i / templates);
        QString question = QString::fromUtf8(t.question).arg(product);
        if (i % 3 == 0)
            question += QStringLiteral("||") + QString::fromUtf8(t.keyword);
        const bool manual = t.topic == 6;
        out.push_back({question, QString::fromUtf8(t.answer).arg(product), manual ? 1 : 0, t.topic});
    }
    return out;
}

inline QStringList makeMessages(int count, int products, std::mt19937 &rng) {
    static const QStringList openers{"", "亲，", "你好，", "请问", "老板，"};
    static const QStringList closers{"", "？", "呢", "啊", "?", "，谢谢"};
    static const QStringList chatter{"在吗", "好的", "谢谢", "我再看看", "拍下了", "多久发货", "能便宜点吗"};
    QStringList out;
    const int templates = int(std::size(kTemplates));
    for (int i = 0; i < count; ++i) {
        if (i % 10 == 9) {  // a tenth are small talk
            out << chatter[int(rng() % chatter.size())];
            continue;
        }
        const Template &t = kTemplates[rng() % templates];
        out << openers[int(rng() % openers.size())] +
                   QString::fromUtf8(t.question).arg(productName(int(rng() % unsigned(products)))) +
                   closers[int(rng() % closers.size())];
    }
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
        lexicon.dictionary.OpenDictionary();
        lexicon.dictionary.setReady(true);
    } catch (const DictionaryError &e) {
        std::fprintf(stderr, "dictionary: %s\n", e.what());
    }
}

inline TextTools textToolsOf(Lexicon &lexicon) {
    TextTools tools;
    tools.wordListOf = [&lexicon](const QString &t) { return SegmentText(t, lexicon); };
    tools.newAnalyzer = [&lexicon] { return std::unique_ptr<lucene::analysis::Analyzer>(new ChineseAnalyzer(lexicon)); };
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
