#pragma once
// The fixed statements of the knowledge base's start-up and schema steps, by
// what they do, and what the parts of the knowledge base share. Only the kb
// folder's own sources include this.
#include <QString>

namespace sabeli::statements {

// Start-up reads and probes.
inline const QString kQuestionsForWordList = QStringLiteral("SELECT * FROM t_qa where parent <> 99999");
// Fails on a store without t_topic (one from before topics), and on one that
// cannot be written.
inline const QString kProbeTopicTable = QStringLiteral("update t_topic set keyword='' where id=0");
inline const QString kTopicsForWordList = QStringLiteral("SELECT * FROM t_topic");
inline const QString kAddRtfColumn = QStringLiteral("ALTER TABLE T_QA add COLUMN rtf Memo");
inline const QString kAddTopicPrimaryKey = QStringLiteral("ALTER TABLE t_topic ADD CONSTRAINT PK_id PRIMARY KEY (id) ");

// InnoDB, so that a batch that fails or is cancelled really rolls back and a
// crash cannot damage a table; utf8mb4, so that every character a seller
// types (emoji included) is kept.
inline const QString kCreateServerQa = QStringLiteral(
    "CREATE TABLE t_qa (ID int(11) NOT NULL auto_increment, QUESTION varchar(255) NOT NULL,ANSWER text "
    "NOT NULL,PARENT int(11) default '0', KU int(11) default '0',RTF text, PRIMARY KEY  (ID,QUESTION)) "
    "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;");
inline const QString kCreateServerTopic = QStringLiteral(
    "CREATE TABLE t_topic (ID int(11) NOT NULL auto_increment,NAME varchar(255) NOT NULL,  KEYWORD text "
    "NOT NULL,  PARENT int(11) default '0', PRIMARY KEY  (ID)  ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4  ;");
inline const QString kCreateLegacyTopicTable = QStringLiteral(
    "create table t_topic(ID identity, name varchar(255), keyword varchar(255), parent int)");
inline const QString kAddParentColumn = QStringLiteral("ALTER TABLE T_QA add COLUMN parent int");
inline const QString kAddKuColumn = QStringLiteral("ALTER TABLE T_QA add COLUMN ku int");
inline const QString kSeedTopic = QStringLiteral("insert into t_topic(id, name, keyword, parent) values(%1, '%2', '', 0)");
inline const QString kMoveLegacyType = QStringLiteral("update t_qa set parent = %1,ku=0 where type='%2'");
inline const QString kMoveLegacySelfLearned = QStringLiteral("update t_qa set parent = 99999,ku=1 where type='自学内容'");

inline const QString kNotOpen = QStringLiteral("数据库连接没有打开");

inline QString num(qint64 v) {
    return QString::number(v);
}

} // namespace sabeli::statements
