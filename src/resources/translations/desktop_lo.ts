<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="lo" sourcelanguage="en">
<context>
    <name>AccountBar</name>
    <message>
        <source>Navigation bar</source>
        <translation>ແຖບນຳທາງ</translation>
    </message>
    <message>
        <source>Add Account</source>
        <translation>ເພີ່ມບັນຊີ</translation>
    </message>
    <message>
        <source>Activity</source>
        <translation>ກິດຈະກຳ</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>ການຕັ້ງຄ່າ</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>ອອກ</translation>
    </message>
</context>
</TS>
