// The filters of a ListView as widgets and commands: the field list (205), the expression
// box (206), the "&Filter" button (202) with its menu (480 to 486, common filters 501 to 600,
// private filters 1001 to 1100), the save dialogs, the shortcut buttons (2000 to 2019), the
// alarm source menu (300, entries 3001 + 10 × index), the host's filter properties, status
// panels 2 and 3, and the filter state kept from one run to the next.
//
// What a filter means lives in client/core (operator_filter, filter_store, filter_shortcuts,
// alarm_source_menu, host_filters); this class ties it to the toolbar and the control. The
// list learns which rows pass through RowSource(): the control's rows seen through the
// operator filter, so every rebuild of the list applies it.
//
// Single-threaded: the user-interface thread.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "client/core/filter_store.h"
#include "client/core/host_filters.h"
#include "client/core/operator_filter.h"

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;

namespace alarmcore {
class AlarmSession;
class ListRowSource;
struct SettingsTexts;
class cAlarmSource;
}  // namespace alarmcore

namespace alarmqt {

class ListView;

enum FilterCommandId : int {
    Cmd_FilterOff = 480,           // "&Inget filter"
    Cmd_FilterCommon = 481,        // "&Gemensamma filter"
    Cmd_FilterPrivate = 482,       // "&Privata filter"
    Cmd_FilterSave = 483,          // "&Spara"
    Cmd_FilterSaveCommon = 484,    // "till &Gemensamma filter..."
    Cmd_FilterSavePrivate = 485,   // "till &Privata filter..."
    Cmd_FilterDelete = 486,        // "&Radera aktivt filter"
    Cmd_CommonFilterFirst = 501,   // to 600
    Cmd_PrivateFilterFirst = 1001, // to 1100
    Cmd_ShortcutFirst = 2000,      // to 2019
};

class ListFilters : public QObject {
    Q_OBJECT
public:
    explicit ListFilters(ListView& view);
    ~ListFilters() override;

    // The rows the list refreshes from: rows, with the operator filter's verdict.
    alarmcore::ListRowSource* RowSource(alarmcore::ListRowSource* rows);

    // --- the public interface of the control ---
    bool Active() const { return m_active; }
    void SetActive(bool on);
    void Toggle();
    int Field() const;
    void SetField(int field);
    QString Expression() const;
    void SetExpression(const QString& expression);
    QString TagFilter() const;
    void SetTagFilter(const QString& value);
    QString AreaFilter() const { return m_areaFilterPut; }
    void SetAreaFilter(const QString& value);
    QString AlarmSourceFilter() const;
    void SetAlarmSourceFilter(const QString& value);
    const std::string& CommonName() const { return m_commonName; }
    const std::string& PrivateName() const { return m_privateName; }
    // The field list's text of the current field, for the print title.
    QString FieldText() const;
    const alarmcore::HostFilters& Host() const;

    // --- the other parts of the control ---
    // Executing the expression box: on when off, else a rebuild.
    void Execute();
    // "&Filtrera" of the alarm menu (the clicked cell) and of the area tree (a node's key list).
    void FilterOnClickedCell();
    void FilterOnTags(const std::string& keyList);
    // Settings load: the field list's captions, the shortcut buttons, the source menu's state.
    void LoadSettings(const alarmcore::SettingsTexts& texts);
    // The session's filter packets and source news.
    void OnFilterPacket(uint32_t type, std::string_view payload);
    void OnSourcesRebuilt();
    void OnSourcesCleared();
    // The half-second step of the tick: the blinking button, the source indicator, panel 3.
    void HalfSecondStep(bool phase);
    // The private filter menu from LocalFilters.ini.
    void ReloadPrivateFilters();
    const alarmcore::FilterTable& CommonFilters() const { return m_common; }
    const alarmcore::FilterTable& PrivateFilters() const { return m_private; }
    // Runs shortcut button n (0 to 19).
    void RunShortcut(int n);
    // The name dialog's answer (484 or 485), as the dialog gives it.
    void SaveAs(int command, const QString& name);
    // At shutdown.
    void StoreState();
    int RunningSourcesShown() const { return m_runningShown; }

signals:
    // Something changed the operator filter or its result: the tree's counters are read anew.
    void Filtered();
    // AreaFilter was put: the area tree prunes by the part after its "/".
    void TreeRootFilterChanged();

private:
    void BuildToolbar();
    void BuildFilterMenu(QMenu* menu);
    void RestoreState();
    void Rebuild();
    void Compile();
    void ChooseStored(int command);
    void DeleteActive();
    void OpenNameDialog(int command);
    void SetPanel2(const std::string& name);
    void RefreshStatusText();
    void RebuildSourceMenu();
    void ClearSourceMenu();
    void PrepareSourceMenu(int index, QMenu* menu);
    void SourceCommand(int id);
    void Tell(const QString& message);
    alarmcore::AlarmSession* Session() const;
    std::vector<alarmcore::cAlarmSource>* Sources() const;
    alarmcore::HostFilters& HostMutable();

    ListView& m_view;
    alarmcore::OperatorFilter m_filter;
    std::unique_ptr<alarmcore::OperatorFilterSource> m_source;
    bool m_active = false;
    std::string m_commonName, m_privateName;
    alarmcore::FilterTable m_common, m_private;
    alarmcore::HostFilters m_hostWithoutSession;  // tests and hosts without a server
    QString m_areaFilterPut;
    bool m_settingsLoaded = false;
    bool m_sourceMenuDisabled = false;
    int m_runningShown = -1;
    QString m_sourceCaption;

    QComboBox* m_fields = nullptr;
    QLineEdit* m_expression = nullptr;
    QMenu* m_commonMenu = nullptr;
    QMenu* m_privateMenu = nullptr;
    QMenu* m_sourceMenu = nullptr;
    std::vector<QAction*> m_shortcuts;
    std::vector<std::string> m_shortcutParameters;
};

}  // namespace alarmqt
