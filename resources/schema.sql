-- The tables of evaluation.db. This file is the one definition of the schema: qelvora-cli build-db
-- creates a database from it, and the program itself never creates or alters a table.
-- Date-times are naive local times stored as 'YYYY-MM-DD HH:MM:SS.ffffff' text; create_time and
-- update_time default to the insertion time in that form.

-- 医院诊断记录导入表
CREATE TABLE "ods_diagnostic_record" (
    "id" INTEGER NOT NULL PRIMARY KEY,  -- 主码id
    "create_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 创建时间
    "update_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 更新时间
    "index" INTEGER,  -- excel对应行数
    "A01" VARCHAR(255),  -- 组织机构代码
    "A02" TEXT,  -- 医疗机构名称
    "A48" TEXT,  -- 病案号
    "A49" TEXT,  -- 住院次数
    "B12" TEXT,  -- 入院时间
    "B15" TEXT,  -- 出院时间
    "A11" TEXT,  -- 姓名
    "A12C" TEXT,  -- 性别
    "A14" TEXT,  -- 年龄（岁）
    "A20N" TEXT,  -- 证件类别
    "A20" TEXT,  -- 证件号码
    "B20" TEXT,  -- 实际住院（天）
    "C03C" TEXT,  -- 出院主要诊断编码
    "C04N" TEXT,  -- 出院主要诊断名称
    "C05C" TEXT,  -- 出院主要诊断入院病情
    "C06x01C" TEXT,  -- 出院其他诊断编码1
    "C06x02C_40C" JSON,  -- 出院其他诊断编码2_40
    "C07x01N" TEXT,  -- 出院其他诊断名称1
    "C07x02N_40N" JSON,  -- 出院其他诊断名称2_40
    "C08x01C" TEXT,  -- 出院其他诊断入院病情1
    "C08x02C_40C" JSON,  -- 出院其他诊断入院病情2_40
    "B22C" TEXT,  -- 科主任编码
    "B22" TEXT,  -- 科主任
    "B23C" TEXT,  -- 主（副主）任医师编码
    "B23" TEXT,  -- 主（副主）任医师
    "B24C" TEXT,  -- 主治医师编码
    "B24" TEXT,  -- 主治医师
    "B25C" TEXT,  -- 住院医师编码
    "B25" TEXT,  -- 住院医师
    "B26C" TEXT,  -- 责任护士编码
    "B26" TEXT,  -- 责任护士
    "B27" TEXT,  -- 进修医师
    "B28" TEXT,  -- 实习医师
    "B32" TEXT,  -- 质控护师
    "B33" TEXT,  -- 质控日期
    "C14x01C" TEXT,  -- 主要手术操作编码
    "C15x01N" TEXT,  -- 主要手术操作名称
    "C16x01" TEXT,  -- 主要手术操作日期
    "C17x01" TEXT,  -- 主要手术操作级别
    "C18x01" TEXT,  -- 主要手术操作术者
    "C19x01" TEXT,  -- 主要手术操作Ⅰ助
    "C20x01" TEXT,  -- 主要手术操作Ⅱ助
    "C21x01C" TEXT,  -- 主要手术操作切口愈合等级
    "C22x01C" TEXT,  -- 主要手术操作麻醉方式
    "C23x01" TEXT,  -- 主要手术操作麻醉医师
    "C35x01C" TEXT,  -- 其他手术操作编码1
    "C35x02C_40C" JSON,  -- 其他手术操作编码2_40
    "C36x01N" TEXT,  -- 其他手术操作名称1
    "C36x02N_40N" JSON,  -- 其他手术操作名称2_40
    "C37x01" TEXT,  -- 其他手术操作日期1
    "C37x02_40" JSON,  -- 其他手术操作日期2_40
    "C38x01" TEXT,  -- 其他手术操作级别1
    "C38x02_40" JSON,  -- 其他手术操作级别2_40
    "C39x01" TEXT,  -- 其他手术操作术者1
    "C39x02_40" JSON,  -- 其他手术操作术者2_40
    "C40x01" TEXT,  -- 其他手术操作Ⅰ助1
    "C40x02_40" JSON,  -- 其他手术操作Ⅰ助2_40
    "C41x01" TEXT,  -- 其他手术操作Ⅱ助1
    "C41x02_40" JSON,  -- 其他手术操作Ⅱ助2_40
    "C42x01C" TEXT,  -- 其他手术操作切口愈合等级1
    "C42x02C_40C" JSON,  -- 其他手术操作切口愈合等级2_40
    "C43x01C" TEXT,  -- 其他手术操作麻醉方式1
    "C43x02C_40C" JSON,  -- 其他手术操作麻醉方式2_40
    "C44x01" TEXT,  -- 其他手术操作麻醉医师1
    "C44x02_40" JSON,  -- 其他手术操作麻醉医师2_40
    "A16" TEXT,  -- 年龄不足1周岁的年龄（天）
    "A17" INTEGER,  -- 新生儿入院体重（克）
    "A18x01" INTEGER,  -- 新生儿出生体重（克）
    "A18x02_05" JSON,  -- 新生儿出生体重（克）2_5
    "D01" TEXT,  -- 住院总费用
    "B38" TEXT,  -- 是否为日间手术
    "B11C" TEXT,  -- 入院途径
    "B16C" TEXT,  -- 出院科别
    "C01C" TEXT,  -- 门（急）诊诊断编码
    "C02N" TEXT,  -- 门（急）诊诊断名称
    "C09C" TEXT,  -- 病理诊断编码
    "C10N" TEXT,  -- 病理诊断名称
    "C12C" TEXT,  -- 损伤、中毒外部原因编码
    "C13N" TEXT,  -- 损伤、中毒外部原因名称
    "B30C" TEXT,  -- 病案质量
    "C47" TEXT,  -- 有创呼吸机使用时间
    "C48x01C" TEXT,  -- 重症监护室名称1
    "C48x02C_05C" JSON,  -- 重症监护室名称2_5
    "C49x01" TEXT,  -- 进入时间1
    "C49x02_05" JSON,  -- 进入时间2_5
    "C50x01" TEXT,  -- 退出时间1
    "C50x02_05" JSON,  -- 退出时间2_5
    "B34C" TEXT,  -- 离院方式
    "D20" TEXT,  -- 手术治疗费
    "D20x01" TEXT,  -- 麻醉费
    "D20x02" TEXT,  -- 手术费
    "D26" TEXT,  -- 血费
    "D33" TEXT,  -- 手术用一次性医用材料费
    "create_by" VARCHAR(50),  -- 创建人
    "filename" VARCHAR(255)  -- 文件名
);
CREATE INDEX "ix_ods_diagnostic_record_create_time" ON "ods_diagnostic_record" ("create_time");
CREATE INDEX "ix_ods_diagnostic_record_update_time" ON "ods_diagnostic_record" ("update_time");

-- 医院诊断记录表
CREATE TABLE "dw_diagnostic_record" (
    "id" INTEGER NOT NULL PRIMARY KEY,  -- 主码id
    "create_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 创建时间
    "update_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 更新时间
    "A01" VARCHAR(22),  -- 组织机构代码
    "A02" VARCHAR(80),  -- 医疗机构名称
    "A48" VARCHAR(50),  -- 病案号
    "A49" INTEGER,  -- 住院次数
    "B12" DATETIME,  -- 入院时间
    "B15" DATETIME,  -- 出院时间
    "A11" VARCHAR(40),  -- 姓名
    "A12C" INTEGER,  -- 性别
    "A14" INTEGER,  -- 年龄（岁）
    "A20N" VARCHAR(1),  -- 证件类别
    "A20" VARCHAR(18),  -- 证件号码
    "B20" INTEGER,  -- 实际住院（天）
    "C03C" VARCHAR(20),  -- 出院主要诊断编码
    "C04N" VARCHAR(100),  -- 出院主要诊断名称
    "C05C" VARCHAR(1),  -- 出院主要诊断入院病情
    "C06x01C" VARCHAR(20),  -- 出院其他诊断编码1
    "C06x02C_40C" JSON,  -- 出院其他诊断编码2_40
    "C07x01N" TEXT,  -- 出院其他诊断名称1
    "C07x02N_40N" JSON,  -- 出院其他诊断名称2_40
    "C08x01C" VARCHAR(1),  -- 出院其他诊断入院病情1
    "C08x02C_40C" JSON,  -- 出院其他诊断入院病情2_40
    "B22C" VARCHAR(30),  -- 科主任编码
    "B22" VARCHAR(40),  -- 科主任
    "B23C" VARCHAR(30),  -- 主（副主）任医师编码
    "B23" VARCHAR(40),  -- 主（副主）任医师
    "B24C" VARCHAR(30),  -- 主治医师编码
    "B24" VARCHAR(40),  -- 主治医师
    "B25C" VARCHAR(30),  -- 住院医师编码
    "B25" VARCHAR(40),  -- 住院医师
    "B26C" VARCHAR(30),  -- 责任护士编码
    "B26" VARCHAR(40),  -- 责任护士
    "B27" VARCHAR(40),  -- 进修医师
    "B28" VARCHAR(40),  -- 实习医师
    "B32" VARCHAR(40),  -- 质控护师
    "B33" DATETIME,  -- 质控日期
    "C14x01C" VARCHAR(20),  -- 主要手术操作编码
    "C15x01N" VARCHAR(100),  -- 主要手术操作名称
    "C16x01" DATETIME,  -- 主要手术操作日期
    "C17x01" VARCHAR(1),  -- 主要手术操作级别
    "C18x01" VARCHAR(40),  -- 主要手术操作术者
    "C19x01" VARCHAR(40),  -- 主要手术操作Ⅰ助
    "C20x01" VARCHAR(40),  -- 主要手术操作Ⅱ助
    "C21x01C" VARCHAR(2),  -- 主要手术操作切口愈合等级
    "C22x01C" VARCHAR(6),  -- 主要手术操作麻醉方式
    "C23x01" VARCHAR(40),  -- 主要手术操作麻醉医师
    "C35x01C" VARCHAR(20),  -- 其他手术操作编码1
    "C35x02C_40C" JSON,  -- 其他手术操作编码2_40
    "C36x01N" TEXT,  -- 其他手术操作名称1
    "C36x02N_40N" JSON,  -- 其他手术操作名称2_40
    "C37x01" DATETIME,  -- 其他手术操作日期1
    "C37x02_40" JSON,  -- 其他手术操作日期2_40
    "C38x01" VARCHAR(1),  -- 其他手术操作级别1
    "C38x02_40" JSON,  -- 其他手术操作级别2_40
    "C39x01" VARCHAR(40),  -- 其他手术操作术者1
    "C39x02_40" JSON,  -- 其他手术操作术者2_40
    "C40x01" VARCHAR(40),  -- 其他手术操作Ⅰ助1
    "C40x02_40" JSON,  -- 其他手术操作Ⅰ助2_40
    "C41x01" VARCHAR(40),  -- 其他手术操作Ⅱ助1
    "C41x02_40" JSON,  -- 其他手术操作Ⅱ助2_40
    "C42x01C" VARCHAR(2),  -- 其他手术操作切口愈合等级1
    "C42x02C_40C" JSON,  -- 其他手术操作切口愈合等级2_40
    "C43x01C" VARCHAR(6),  -- 其他手术操作麻醉方式1
    "C43x02C_40C" JSON,  -- 其他手术操作麻醉方式2_40
    "C44x01" VARCHAR(40),  -- 其他手术操作麻醉医师1
    "C44x02_40" JSON,  -- 其他手术操作麻醉医师2_40
    "A16" INTEGER,  -- 年龄不足1周岁的年龄（天）
    "A17" INTEGER,  -- 新生儿入院体重（克）
    "A18x01" INTEGER,  -- 新生儿出生体重（克）
    "A18x02_05" JSON,  -- 新生儿出生体重（克）2_5
    "D01" REAL,  -- 住院总费用
    "B38" VARCHAR(1),  -- 是否为日间手术
    "B11C" VARCHAR(1),  -- 入院途径
    "B16C" VARCHAR(6),  -- 出院科别
    "C01C" VARCHAR(20),  -- 门（急）诊诊断编码
    "C02N" VARCHAR(100),  -- 门（急）诊诊断名称
    "C09C" VARCHAR(20),  -- 病理诊断编码
    "C10N" VARCHAR(100),  -- 病理诊断名称
    "C12C" VARCHAR(20),  -- 损伤、中毒外部原因编码
    "C13N" VARCHAR(100),  -- 损伤、中毒外部原因名称
    "B30C" VARCHAR(1),  -- 病案质量
    "C47" INTEGER,  -- 有创呼吸机使用时间
    "C48x01C" VARCHAR(2),  -- 重症监护室名称1
    "C48x02C_05C" JSON,  -- 重症监护室名称2_5
    "C49x01" DATETIME,  -- 进入时间1
    "C49x02_05" JSON,  -- 进入时间2_5
    "C50x01" DATETIME,  -- 退出时间1
    "C50x02_05" JSON,  -- 退出时间2_5
    "B34C" VARCHAR(1),  -- 离院方式
    "D20" REAL,  -- 手术治疗费
    "D20x01" REAL,  -- 麻醉费
    "D20x02" REAL,  -- 手术费
    "D26" REAL,  -- 血费
    "D33" REAL,  -- 手术用一次性医用材料费
    "create_by" VARCHAR(50)  -- 创建人
);
CREATE INDEX "ix_dw_diagnostic_record_create_time" ON "dw_diagnostic_record" ("create_time");
CREATE INDEX "ix_dw_diagnostic_record_update_time" ON "dw_diagnostic_record" ("update_time");
CREATE INDEX "ix_dw_diagnostic_record_A01" ON "dw_diagnostic_record" ("A01");  -- a hospital group's records, read once per sheet

-- 医护申报列表倒入表
CREATE TABLE "ods_medical_staff" (
    "id" INTEGER NOT NULL PRIMARY KEY,  -- 主码id
    "create_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 创建时间
    "update_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 更新时间
    "index" INTEGER,  -- excel对应行数
    "org_id" VARCHAR(255),  -- 组织机构代码
    "org_name" VARCHAR(255),  -- 医疗机构名称
    "name" VARCHAR(255),  -- 人员姓名
    "type" VARCHAR(255),  -- 人员类别
    "sex" VARCHAR(255),  -- 性别
    "education" VARCHAR(255),  -- 学历
    "senior_exam_score" VARCHAR(255),  -- 高级考试成绩
    "birthday" VARCHAR(255),  -- 出生年月
    "dep" VARCHAR(255),  -- 所管病人出院科别
    "license" VARCHAR(255),  -- 医师或护士执业证书编码
    "declare_major" VARCHAR(255),  -- 申报专业
    "title_level" VARCHAR(255),  -- 职称级别
    "order_time" VARCHAR(255),  -- 现专业技术职务聘任时间
    "deadline" VARCHAR(255),  -- 提取工作量数据截止时间
    "create_by" VARCHAR(50),  -- 创建人
    "filename" VARCHAR(255)  -- 文件名
);
CREATE INDEX "ix_ods_medical_staff_create_time" ON "ods_medical_staff" ("create_time");
CREATE INDEX "ix_ods_medical_staff_update_time" ON "ods_medical_staff" ("update_time");
CREATE INDEX "ix_ods_medical_staff_name" ON "ods_medical_staff" ("name");
CREATE INDEX "ix_ods_medical_staff_dep" ON "ods_medical_staff" ("dep");

-- 医护申报列表
CREATE TABLE "dw_medical_staff" (
    "id" INTEGER NOT NULL PRIMARY KEY,  -- 主码id
    "create_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 创建时间
    "update_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 更新时间
    "org_id" VARCHAR(22) NOT NULL,  -- 组织机构代码
    "org_name" VARCHAR(80) NOT NULL,  -- 医疗机构名称
    "name" VARCHAR(50) NOT NULL,  -- 申报人姓名
    "type" INTEGER NOT NULL,  -- 人员类别
    "sex" INTEGER NOT NULL,  -- 性别
    "education" INTEGER,  -- 学历
    "senior_exam_score" VARCHAR(10),  -- 高级考试成绩
    "birthday" DATETIME NOT NULL,  -- 出生日期
    "dep" VARCHAR(40) NOT NULL,  -- 所管病人出院科别
    "license" VARCHAR(50) NOT NULL,  -- 执业证书编码
    "declare_major" VARCHAR(3) NOT NULL,  -- 申报专业
    "title_level" INTEGER NOT NULL,  -- 拟申报级别
    "order_time" DATETIME NOT NULL,  -- 现专业技术职务聘任时间
    "deadline" DATETIME NOT NULL,  -- 提取工作量数据截止时间
    "diag_start_time" DATETIME,  -- 在病案首页中找到的人员对应的病案开始时间
    "diag_end_time" DATETIME,  -- 在病案首页中找到的人员对应的病案结束时间
    "create_by" VARCHAR(50)  -- 创建人
);
CREATE INDEX "ix_dw_medical_staff_create_time" ON "dw_medical_staff" ("create_time");
CREATE INDEX "ix_dw_medical_staff_update_time" ON "dw_medical_staff" ("update_time");
CREATE INDEX "ix_dw_medical_staff_name" ON "dw_medical_staff" ("name");
CREATE INDEX "ix_dw_medical_staff_type" ON "dw_medical_staff" ("type");
CREATE INDEX "ix_dw_medical_staff_dep" ON "dw_medical_staff" ("dep");
CREATE INDEX "ix_dw_medical_staff_declare_major" ON "dw_medical_staff" ("declare_major");

-- 9月18日提供的疾病谱/手术谱专业列表 (carried, not read)
CREATE TABLE "dim_external_declare_major" (
    "id" INTEGER NOT NULL PRIMARY KEY,  -- 主码id
    "create_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 创建时间
    "update_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 更新时间
    "declare_major_id" INTEGER NOT NULL,  -- 专业序号id
    "disease_major_name" VARCHAR(50),  -- 诊断专业名字
    "surgery_major_name" VARCHAR(50)  -- 手术专业名字
);
CREATE INDEX "ix_dim_external_declare_major_create_time" ON "dim_external_declare_major" ("create_time");
CREATE INDEX "ix_dim_external_declare_major_update_time" ON "dim_external_declare_major" ("update_time");
CREATE INDEX "ix_dim_external_declare_major_declare_major_id" ON "dim_external_declare_major" ("declare_major_id");

-- 申报专业
CREATE TABLE "dim_declare_major" (
    "id" INTEGER NOT NULL PRIMARY KEY,  -- 主码id
    "create_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 创建时间
    "update_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 更新时间
    "code" VARCHAR(3) NOT NULL UNIQUE,  -- 申报专业编码
    "value" VARCHAR(50),  -- 申报专业名称
    "staff_type_flag" VARCHAR(1),  -- 所属人员类别
    "external_disease_id" INTEGER REFERENCES "dim_external_declare_major" ("declare_major_id"),  -- 对应的疾病编码专业序号
    "external_surgery_id" INTEGER REFERENCES "dim_external_declare_major" ("declare_major_id")  -- 对应的手术编码专业序号
);
CREATE INDEX "ix_dim_declare_major_create_time" ON "dim_declare_major" ("create_time");
CREATE INDEX "ix_dim_declare_major_update_time" ON "dim_declare_major" ("update_time");
CREATE INDEX "ix_dim_declare_major_external_disease_id" ON "dim_declare_major" ("external_disease_id");
CREATE INDEX "ix_dim_declare_major_external_surgery_id" ON "dim_declare_major" ("external_surgery_id");

-- 出院科室
CREATE TABLE "dim_department" (
    "id" INTEGER NOT NULL PRIMARY KEY,  -- 主码id
    "create_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 创建时间
    "update_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 更新时间
    "code" VARCHAR(40) NOT NULL UNIQUE,  -- 科室编码
    "value" VARCHAR(100)  -- 科室名称
);
CREATE INDEX "ix_dim_department_create_time" ON "dim_department" ("create_time");
CREATE INDEX "ix_dim_department_update_time" ON "dim_department" ("update_time");

-- 性别
CREATE TABLE "dim_sex" (
    "id" INTEGER NOT NULL PRIMARY KEY,  -- 主码id
    "create_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 创建时间
    "update_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 更新时间
    "key" INTEGER NOT NULL UNIQUE,  -- 键
    "value" VARCHAR(6)  -- 值
);
CREATE INDEX "ix_dim_sex_create_time" ON "dim_sex" ("create_time");
CREATE INDEX "ix_dim_sex_update_time" ON "dim_sex" ("update_time");

-- 学历
CREATE TABLE "dim_education" (
    "id" INTEGER NOT NULL PRIMARY KEY,  -- 主码id
    "create_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 创建时间
    "update_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 更新时间
    "key" INTEGER NOT NULL UNIQUE,  -- 键
    "value" VARCHAR(6)  -- 值
);
CREATE INDEX "ix_dim_education_create_time" ON "dim_education" ("create_time");
CREATE INDEX "ix_dim_education_update_time" ON "dim_education" ("update_time");

-- 职称级别
CREATE TABLE "dim_title" (
    "id" INTEGER NOT NULL PRIMARY KEY,  -- 主码id
    "create_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 创建时间
    "update_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 更新时间
    "key" INTEGER NOT NULL UNIQUE,  -- 键
    "value" VARCHAR(3)  -- 值
);
CREATE INDEX "ix_dim_title_create_time" ON "dim_title" ("create_time");
CREATE INDEX "ix_dim_title_update_time" ON "dim_title" ("update_time");

-- 人员类别
CREATE TABLE "dim_staff_type" (
    "id" INTEGER NOT NULL PRIMARY KEY,  -- 主码id
    "create_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 创建时间
    "update_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 更新时间
    "code" INTEGER NOT NULL UNIQUE,  -- 人员类别编码
    "type" VARCHAR(6)  -- 人员类别名称
);
CREATE INDEX "ix_dim_staff_type_create_time" ON "dim_staff_type" ("create_time");
CREATE INDEX "ix_dim_staff_type_update_time" ON "dim_staff_type" ("update_time");

-- 疾病分类与代码国家临床版2.0
CREATE TABLE "dim_2_0_disease" (
    "id" INTEGER NOT NULL PRIMARY KEY,  -- 主码id
    "create_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 创建时间
    "update_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 更新时间
    "combined_code" VARCHAR(255) UNIQUE,  -- 联合编码（主要编码）
    "code" VARCHAR(255),  -- 主要编码
    "extra_code" VARCHAR(255),  -- 附加编码
    "name" VARCHAR(255)  -- 疾病名称
);
CREATE INDEX "ix_dim_2_0_disease_create_time" ON "dim_2_0_disease" ("create_time");
CREATE INDEX "ix_dim_2_0_disease_update_time" ON "dim_2_0_disease" ("update_time");

-- 手术操作分类代码国家临床版3.0
CREATE TABLE "dim_3_0_surgery" (
    "id" INTEGER NOT NULL PRIMARY KEY,  -- 主码id
    "create_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 创建时间
    "update_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 更新时间
    "combined_code" VARCHAR(255) UNIQUE,  -- 联合编码（主要编码 + 附加编码）
    "code" VARCHAR(255),  -- 主要编码
    "extra_code" VARCHAR(255),  -- 附加编码
    "name" VARCHAR(255),  -- 手术操作名称
    "type" VARCHAR(255),  -- 类别
    "input_option" VARCHAR(255)  -- 录入选项
);
CREATE INDEX "ix_dim_3_0_surgery_create_time" ON "dim_3_0_surgery" ("create_time");
CREATE INDEX "ix_dim_3_0_surgery_update_time" ON "dim_3_0_surgery" ("update_time");

-- 并发症
CREATE TABLE "dim_complication" (
    "id" INTEGER NOT NULL PRIMARY KEY,  -- 主码id
    "create_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 创建时间
    "update_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 更新时间
    "combined_code" VARCHAR(255) UNIQUE,  -- 联合编码
    "code" VARCHAR(255) UNIQUE,  -- 编码
    "name" VARCHAR(255),  -- 名称
    "status" VARCHAR(255),  -- 状态
    "type" VARCHAR(255)  -- 类别
);
CREATE INDEX "ix_dim_complication_create_time" ON "dim_complication" ("create_time");
CREATE INDEX "ix_dim_complication_update_time" ON "dim_complication" ("update_time");

-- 申报专业的全部疾病; combined_code is Base64 when is_sensitive_data_encoded
CREATE TABLE "dim_full_disease" (
    "id" INTEGER NOT NULL PRIMARY KEY,  -- 主码id
    "create_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 创建时间
    "update_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 更新时间
    "combined_code" VARCHAR(255),  -- 联合编码（主要编码）
    "code" VARCHAR(255),  -- 主要编码
    "extra_code" VARCHAR(255),  -- 附加编码
    "name" VARCHAR(255),  -- 疾病名称
    "declare_major" VARCHAR(3) REFERENCES "dim_declare_major" ("code"),  -- 申报专业
    -- one disease may be on the full lists of several majors, once on each
    UNIQUE ("combined_code", "declare_major")
);
CREATE INDEX "ix_dim_full_disease_create_time" ON "dim_full_disease" ("create_time");
CREATE INDEX "ix_dim_full_disease_update_time" ON "dim_full_disease" ("update_time");
CREATE INDEX "ix_dim_full_disease_declare_major" ON "dim_full_disease" ("declare_major");
CREATE INDEX "ix_dim_full_disease_combined_code" ON "dim_full_disease" ("combined_code");

-- 疾病评定清单; combined_code is Base64 when is_sensitive_data_encoded
CREATE TABLE "dim_professional_disease" (
    "id" INTEGER NOT NULL PRIMARY KEY,  -- 主码id
    "create_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 创建时间
    "update_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 更新时间
    "combined_code" VARCHAR(255),  -- 联合编码（主要编码）
    "code" VARCHAR(255),  -- 编码
    "extra_code" VARCHAR(255),  -- 附加编码
    "name" VARCHAR(255),  -- 疾病名
    "system" VARCHAR(255),  -- 系统
    "section" VARCHAR(255),  -- 章节
    "vice_base" VARCHAR(255),  -- 副高基本
    "vice_puzzle" VARCHAR(255),  -- 副高疑难
    "archiater_base" VARCHAR(255),  -- 正高基本
    "archiater_puzzle" VARCHAR(255),  -- 正高疑难
    "declare_major" VARCHAR(3) REFERENCES "dim_declare_major" ("code")  -- 申报专业
);
CREATE INDEX "ix_dim_professional_disease_create_time" ON "dim_professional_disease" ("create_time");
CREATE INDEX "ix_dim_professional_disease_update_time" ON "dim_professional_disease" ("update_time");
CREATE INDEX "ix_dim_professional_disease_combined_code" ON "dim_professional_disease" ("combined_code");
CREATE INDEX "ix_dim_professional_disease_code" ON "dim_professional_disease" ("code");
CREATE INDEX "ix_dim_professional_disease_vice_base" ON "dim_professional_disease" ("vice_base");
CREATE INDEX "ix_dim_professional_disease_vice_puzzle" ON "dim_professional_disease" ("vice_puzzle");
CREATE INDEX "ix_dim_professional_disease_archiater_base" ON "dim_professional_disease" ("archiater_base");
CREATE INDEX "ix_dim_professional_disease_archiater_puzzle" ON "dim_professional_disease" ("archiater_puzzle");
CREATE INDEX "ix_dim_professional_disease_declare_major" ON "dim_professional_disease" ("declare_major");

-- 字典表——手术评定清单; combined_code is Base64 when is_sensitive_data_encoded
CREATE TABLE "dim_professional_surgery" (
    "id" INTEGER NOT NULL PRIMARY KEY,  -- 主码id
    "create_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 创建时间
    "update_time" DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') || '000'),  -- 更新时间
    "combined_code" VARCHAR(255),  -- 联合编码（主要编码 + 附加编码）
    "code" VARCHAR(255),  -- 编码
    "extra_code" VARCHAR(255),  -- 附加编码
    "name" VARCHAR(255),  -- 疾病名
    "type" VARCHAR(255),  -- 类别
    "section" VARCHAR(255),  -- 章节
    "vice_base" VARCHAR(255),  -- 副高基本
    "vice_puzzle" VARCHAR(255),  -- 副高疑难
    "archiater_base" VARCHAR(255),  -- 正高基本
    "archiater_puzzle" VARCHAR(255),  -- 正高疑难
    "declare_major" VARCHAR(3) REFERENCES "dim_declare_major" ("code")  -- 申报专业
);
CREATE INDEX "ix_dim_professional_surgery_create_time" ON "dim_professional_surgery" ("create_time");
CREATE INDEX "ix_dim_professional_surgery_update_time" ON "dim_professional_surgery" ("update_time");
CREATE INDEX "ix_dim_professional_surgery_combined_code" ON "dim_professional_surgery" ("combined_code");
CREATE INDEX "ix_dim_professional_surgery_code" ON "dim_professional_surgery" ("code");
CREATE INDEX "ix_dim_professional_surgery_declare_major" ON "dim_professional_surgery" ("declare_major");
