<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="el" sourcelanguage="en">
<context>
    <name>AccountBar</name>
    <message>
        <source>Navigation bar</source>
        <translation>Γραμμή πλοήγησης</translation>
    </message>
    <message>
        <source>Add Account</source>
        <translation>Προσθήκη λογαριασμού</translation>
    </message>
    <message>
        <source>Activity</source>
        <translation>Δραστηριότητα</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Ρυθμίσεις</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Έξοδος</translation>
    </message>
</context>
</TS>
