<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="he" sourcelanguage="en">
<context>
    <name>AccountBar</name>
    <message>
        <source>Navigation bar</source>
        <translation>סרגל ניווט</translation>
    </message>
    <message>
        <source>Add Account</source>
        <translation>הוספת חשבון</translation>
    </message>
    <message>
        <source>Activity</source>
        <translation>פעילות</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>הגדרות</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>יציאה</translation>
    </message>
</context>
</TS>
