#pragma once
// Express-waybill template window (快递模版): all templates of the groups 多打 and 热敏 on the
// left, the common templates (the main window's courier tabs) on the right. Its grid shows the
// main window's template catalogue, whose current template is the program's.
#include "platform/db/Dataset.h"
#include "platform/net/HttpClient.h"
#include "printing/TemplateCatalog.h"
#include "printing/TemplateList.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QTabBar;
class QTableView;
class QToolButton;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* owner = nullptr);
    ~TForm2() override;

    vt::db::Dataset ADOQuery1;                 // the list statement on order.dba
    vt::db::Dataset ADOQuery2;                 // cngra
    // The main window's template catalogue (its own without a main window) and its rows with
    // their pending edits.
    QPointer<vt::printing::TemplateCatalog> Templates;
    QPointer<vt::printing::TemplateList> MemTableEh1;
    QTableView* DBGridEh1 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QTabBar* TabControl1 = nullptr;            // common templates
    QLineEdit* Edit1 = nullptr;                // 快递模版名称
    QLineEdit* Edit2 = nullptr;                // search text
    QToolButton* SpeedButton22 = nullptr;      // 查找
    QCheckBox* CheckBox2 = nullptr;            // 电子面单预览时自动获取单号
    QSpinBox* UpDown1 = nullptr;               // watermark depth (hidden)
    QLabel* Image1 = nullptr;                  // title picture
    QToolButton* SpeedButton1 = nullptr;       // 添加
    QToolButton* SpeedButton2 = nullptr;       // 插入
    QToolButton* SpeedButton3 = nullptr;       // 移出
    QToolButton* SpeedButton4 = nullptr;       // 确定
    QToolButton* SpeedButton5 = nullptr;       // 取消
    QToolButton* SpeedButton6 = nullptr;       // 编辑
    QToolButton* SpeedButton7 = nullptr;       // 预览
    QToolButton* SpeedButton8 = nullptr;       // 恢复
    QToolButton* SpeedButton9 = nullptr;       // 更改
    QToolButton* SpeedButton10 = nullptr;      // 更新
    QToolButton* SpeedButton11 = nullptr;      // title close
    vt::net::HttpClient IdHTTP1;
    int Changed = 0;

    // Start-up steps; false when the list could not be opened (the error was reported).
    bool FormCreate();
    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton9Click();
    void SpeedButton10Click();
    void SpeedButton22Click();
    void Edit2Change();
    void TabControl1Change();
    void DBGridEh1CellClick();
    void CheckBox2Click();

    // Moves ADOQuery1 to the list's record number (readers elsewhere use either).
    void MoveQueryToList();
    // After statements on report: reads the list again and returns to its record number.
    void ReloadKeepingPosition();
    // Captions of this window's common tabs, in order.
    QStringList CommonTemplates() const;
    void SetCommonTemplates(const QStringList& captions);
    // Every row's index := its name's position among the common templates, or -1.
    void Renumber();
    // When no common tab has the caption: selects the first tab, inserts one with the caption
    // before it and sizes the strip. True when a tab was inserted.
    bool InsertCommonTabFirst(const QString& caption);
    // Escape runs the cancel button.
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // The grid follows the current template; a posted template marks the list changed and
    // renames its common-template tab.
    void afterPost(const QString& id);
    // Shows and follows the catalogue, or an empty one of the window's own.
    void UseCatalog(vt::printing::TemplateCatalog* catalog);
    void SizeStrip();
    void CopyTabsToMainWindow();
    void SyncGridToList();
    void AddCurrentAsCommon(int position);
    bool RefuseDuplicate();
    bool syncing_ = false;
};

extern TForm2* Form2;
